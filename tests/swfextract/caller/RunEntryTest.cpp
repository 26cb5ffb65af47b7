// The run folder's entries as swfextract/README.md lays them out for anyone
// who reads or writes them.
#include "RunEntry.h"
#include "SwfFixture.h"

#include <QRegularExpression>
#include <cstdint>
#include <zlib.h>

namespace pictavon::test {
namespace {

// Reads `bytes` bytes from the highest address down, shifting each in below the last, so {0x08,
// 0x07} with bytes 2 gives 0x0708.
uint64_t littleEndian(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

// The README's table of the header gives each field where the module writes
// it: at the offset of the constant named beside it, as long as the table
// says, the rows one after the other, the gaps zero.
TEST(RunEntryHeader, IsLaidOutAsTheReadmeTableSays) {
    // Each field gets its own byte pattern, so bytes written at the wrong offset or length cannot
    // match another field's value.
    run_identity identity{};
    identity.device = 0x0102030405060708;
    identity.inode = 0x1112131415161718;
    identity.size = 0x2122232425262728;
    // A negative time: read back as unsigned, it must equal the two's complement bits cast to
    // uint64_t below.
    identity.modified_seconds = -2;
    identity.modified_nanoseconds = 999999999;
    identity.changed_seconds = 0x3132333435363738;
    identity.changed_nanoseconds = 123456789;
    identity.head_checksum = 0xa1a2a3a4;
    identity.tail_checksum = 0xb1b2b3b4;
    const uint8_t picture[] = {7, 8, 9};
    uint8_t header[RUN_ENTRY_HEADER_SIZE];
    run_entry_header(&identity, 65534, RUN_ENTRY_PNG, picture, sizeof picture, header);
    // CRC-32 of the header bytes before the checksum field, continued over the picture bytes: the
    // value the field must hold.
    const uint32_t checksum =
        uint32_t(crc32(crc32(0, header, RUN_ENTRY_CHECKSUM_AT), picture, sizeof picture));

    // One row per named field: its name as the README writes it, its offset constant and the value
    // it must hold.
    const struct {
        const char* name;
        int at;
        uint64_t value;
    } fields[] = {
        {"RUN_ENTRY_MAGIC_AT", RUN_ENTRY_MAGIC_AT, littleEndian((const uint8_t*)"PVRUN001", 8)},
        {"RUN_ENTRY_DEVICE_AT", RUN_ENTRY_DEVICE_AT, identity.device},
        {"RUN_ENTRY_INODE_AT", RUN_ENTRY_INODE_AT, identity.inode},
        {"RUN_ENTRY_SIZE_AT", RUN_ENTRY_SIZE_AT, identity.size},
        {"RUN_ENTRY_MODIFIED_SECONDS_AT", RUN_ENTRY_MODIFIED_SECONDS_AT,
         uint64_t(identity.modified_seconds)},
        {"RUN_ENTRY_MODIFIED_NANOSECONDS_AT", RUN_ENTRY_MODIFIED_NANOSECONDS_AT,
         identity.modified_nanoseconds},
        {"RUN_ENTRY_CHANGED_NANOSECONDS_AT", RUN_ENTRY_CHANGED_NANOSECONDS_AT,
         identity.changed_nanoseconds},
        {"RUN_ENTRY_CHANGED_SECONDS_AT", RUN_ENTRY_CHANGED_SECONDS_AT,
         uint64_t(identity.changed_seconds)},
        {"RUN_ENTRY_HEAD_CHECKSUM_AT", RUN_ENTRY_HEAD_CHECKSUM_AT, identity.head_checksum},
        {"RUN_ENTRY_TAIL_CHECKSUM_AT", RUN_ENTRY_TAIL_CHECKSUM_AT, identity.tail_checksum},
        {"RUN_ENTRY_ID_AT", RUN_ENTRY_ID_AT, 65534},
        {"RUN_ENTRY_KIND_AT", RUN_ENTRY_KIND_AT, RUN_ENTRY_PNG},
        {"RUN_ENTRY_PICTURE_SIZE_AT", RUN_ENTRY_PICTURE_SIZE_AT, sizeof picture},
        {"RUN_ENTRY_CHECKSUM_AT", RUN_ENTRY_CHECKSUM_AT, checksum},
    };

    const QString readme = QString::fromUtf8(readAll(PICTAVON_SOURCE_DIR "/swfextract/README.md"));
    // Matches a table row "| offset | size | `NAME` | text |" in which size is digits or N and the
    // name cell may be blank; the multiline option lets ^ and $ match at each line.
    static const QRegularExpression row(R"(^\| (\d+) \| (\d+|N) \| (?:`(\w+)`)? *\| .* \|$)",
                                        QRegularExpression::MultilineOption);
    // The offset the next row must start at; -1 after the picture row, so any row after it fails
    // the offset check.
    int next = 0;
    QStringList named;
    for (auto it = row.globalMatch(readme); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int offset = match.captured(1).toInt();
        const QString name = match.captured(3);
        EXPECT_EQ(offset, next) << "a gap or an overlap before " << offset;
        // The N row is the picture: it starts right after the header, at RUN_ENTRY_HEADER_SIZE.
        if (match.captured(2) == "N") { // the picture, after the header
            EXPECT_EQ(name, "RUN_ENTRY_HEADER_SIZE");
            EXPECT_EQ(offset, RUN_ENTRY_HEADER_SIZE);
            next = -1;
            continue;
        }
        const int size = match.captured(2).toInt();
        // An assertion, so that no row reads past the end of the header array.
        ASSERT_LE(offset + size, RUN_ENTRY_HEADER_SIZE);
        next = offset + size;
        // A row with no name is a gap, and its bytes must all be zero.
        if (name.isEmpty()) {
            EXPECT_EQ(littleEndian(header + offset, size), 0u) << "at " << offset;
            continue;
        }
        named.append(name);
        const auto field = std::find_if(std::begin(fields), std::end(fields),
                                        [&](const auto& f) { return name == f.name; });
        // An assertion, because field is dereferenced next and must not be the end.
        ASSERT_NE(field, std::end(fields)) << name.toStdString();
        EXPECT_EQ(offset, field->at) << field->name;
        EXPECT_EQ(littleEndian(header + offset, size), field->value) << field->name;
    }
    EXPECT_EQ(next, -1) << "the table does not end with the picture";
    // The table must name as many rows as the 14 fields listed above.
    EXPECT_EQ(named.size(), qsizetype(std::size(fields)));
}

} // namespace
} // namespace pictavon::test
