// SHA-256 digests of the pictures the manifest records.
#include "Sha256.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pictavon::test {
namespace {

// The expected digests are fixed values, so these checks cover the byte order and hex formatting
// of the output as well as the compression itself.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(swf::Sha256::hex({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(swf::Sha256::hex({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This input is 56 bytes, so the padding byte and the 8-byte length do not fit in its block
    // (56 + 1 + 8 = 65 > 64), and finishing needs a second block.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(swf::Sha256::hex({reinterpret_cast<const uint8_t*>(two.data()), two.size()}),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million times "a", fed in uneven pieces.
    swf::Sha256 sha;
    const std::vector<uint8_t> a(1000, 'a');
    // The step runs 1, 2, ... 997 and then back to 1 (997 % 997 + 1), so pieces start at every
    // offset within a 64-byte block. min() trims the last piece so that exactly 1,000,000 bytes go
    // in. No step exceeds the 1000 bytes in `a`.
    for (size_t done = 0, step = 1; done < 1000000; done += step, step = step % 997 + 1) {
        sha.add({a.data(), std::min(step, 1000000 - done)});
    }
    const auto digest = sha.finish();
    // finish() returns 32 raw bytes. toHex() writes them as lowercase hex to match the literal.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest.data()), 32).toHex(),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

} // namespace
} // namespace pictavon::test
