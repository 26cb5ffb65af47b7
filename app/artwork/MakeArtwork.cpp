// Draws the program's pointer files: HAND-M.CUR (the hand shown over buttons)
// and drag.ico (the pointer while rows are dragged). Usage: make_artwork FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// '#' outline, '.' fill, anything else transparent; 32 rows of 32 columns.
const char* const kHand[32] = {
    "          ##                    ", "         #..#                   ",
    "         #..#                   ", "         #..#                   ",
    "         #..#                   ", "         #..###                 ",
    "         #..#..###              ", "         #..#..#..##            ",
    "     ##  #..#..#..#.#           ", "    #..# #.........#.#          ",
    "    #...##..........#           ", "     #...#..........#           ",
    "      #............#            ", "      #.............#           ",
    "       #............#           ", "       #...........#            ",
    "        #..........#            ", "        #.........#             ",
    "         #........#             ", "         #........#             ",
    "         ##########             ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
};

// Uses the same format as kHand: 32 rows of 32 characters.
const char* const kDrag[32] = {
    "               #                ", "              #.#               ",
    "             #...#              ", "            #.....#             ",
    "           #.......#            ", "          #####.#####           ",
    "              #.#               ", "              #.#               ",
    "      #########.#########       ", "      #.................#       ",
    "      #########.#########       ", "              #.#               ",
    "      #########.#########       ", "      #.................#       ",
    "      #########.#########       ", "              #.#               ",
    "              #.#               ", "          #####.#####           ",
    "           #.......#            ", "            #.....#             ",
    "             #...#              ", "              #.#               ",
    "               #                ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
};

// Writes the low 16 bits of v little-endian, so 0x1234 gives 0x34 and then 0x12.
void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// The low half goes first, so all 32 bits come out little-endian.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A one-image .ico (type 1) or .cur (type 2) of 32x32, 32 bits per pixel.
std::vector<uint8_t> iconFile(const char* const rows[32], int type, int hotX, int hotY,
                              uint32_t outline, uint32_t fill) {
    // The image block is a 40-byte BITMAPINFOHEADER, then the colour pixels, then the AND mask.
    std::vector<uint8_t> image;
    put32(image, 40); // BITMAPINFOHEADER
    put32(image, 32);
    put32(image, 64); // colour and mask, stacked
    put16(image, 1);
    put16(image, 32);
    // No compression, then the image size: 32*32*4 = 4096 colour bytes plus 32 mask rows of 4
    // bytes each, 4224 in all.
    put32(image, 0);
    put32(image, 32 * 32 * 4 + 32 * 4);
    // The resolution and colour-count fields stay zero.
    for (int i = 0; i < 4; ++i) {
        put32(image, 0);
    }
    for (int y = 31; y >= 0; --y) { // bottom-up
        for (int x = 0; x < 32; ++x) {
            const char c = rows[y][x];
            // Outline and fill take the given 32-bit values and every other character takes 0;
            // each value is stored little-endian.
            put32(image, c == '#' ? outline : c == '.' ? fill : 0);
        }
    }
    for (int y = 31; y >= 0; --y) { // AND mask: 1 = transparent
        // A row of 32 pixels is exactly 4 bytes, so no padding is needed. The leftmost pixel is
        // the highest bit, so a row where only column 0 is transparent starts with the byte 0x80.
        uint32_t bits = 0;
        for (int x = 0; x < 32; ++x) {
            const char c = rows[y][x];
            if (c != '#' && c != '.') {
                bits |= 1u << (31 - x);
            }
        }
        // Bytes go out most significant first, which keeps the pixels in order from left to right.
        image.push_back(uint8_t(bits >> 24));
        image.push_back(uint8_t(bits >> 16));
        image.push_back(uint8_t(bits >> 8));
        image.push_back(uint8_t(bits));
    }
    // The 6-byte file header (reserved 0, the type, one image) and then one 16-byte directory
    // entry.
    std::vector<uint8_t> file;
    put16(file, 0);
    put16(file, unsigned(type));
    put16(file, 1);
    // Width 32, height 32, no palette, and a reserved byte.
    file.push_back(32);
    file.push_back(32);
    file.push_back(0);
    file.push_back(0);
    put16(file, type == 2 ? unsigned(hotX) : 1); // cursor: hotspot; icon: planes
    put16(file, type == 2 ? unsigned(hotY) : 32);
    // The image's size and its offset; the image starts right after the 6 + 16 = 22 header bytes.
    put32(file, uint32_t(image.size()));
    put32(file, 6 + 16);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// Returns true only when every byte was written and the file closed without error; the file is
// closed even after a short write.
bool write(const std::string& path, const std::vector<uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

// Exits with 2 on a wrong argument count, 1 when a file could not be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const uint32_t black = 0xff000000u;
    // The hand's hotspot (10, 0) is column 10 of the top row, a '#' of the outline. && stops after
    // a failed first write, so drag.ico is not attempted then.
    const bool ok = write(folder + "/HAND-M.CUR", iconFile(kHand, 2, 10, 0, black, 0xffffffffu)) &&
                    write(folder + "/drag.ico", iconFile(kDrag, 1, 0, 0, black, 0xff3070c0u));
    return ok ? 0 : 1;
}
