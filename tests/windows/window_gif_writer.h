#pragma once
// Writes small GIF89a files for the image tests, so that each test states its frames,
// delays, disposal methods and looping block plainly. Four colours; pixel data is
// written without compression (a clear code before every two pixels keeps the LZW codes
// at three bits), which every decoder reads.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::test {

struct GifFrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    unsigned delay_cs = 0;
    unsigned disposal = 0;
    std::optional<std::uint8_t> transparent;  // palette index shown as transparent
    std::vector<std::uint8_t> pixels;         // palette indexes, row by row
};

struct GifSpec {
    int width = 0, height = 0;
    std::optional<unsigned> loop_count;  // no value: no looping block
    std::vector<GifFrameSpec> frames;
};

// Palette: 0 black, 1 red, 2 green, 3 blue.
enum : std::uint8_t { kBlack = 0, kRed = 1, kGreen = 2, kBlue = 3 };

inline std::vector<std::uint8_t> write_gif(const GifSpec& description) {
    std::vector<std::uint8_t> out;
    auto byte = [&](unsigned b) { out.push_back(static_cast<std::uint8_t>(b)); };
    auto word = [&](unsigned w) {
        byte(w & 0xFF);
        byte(w >> 8);
    };
    for (char c : std::string("GIF89a")) byte(static_cast<unsigned char>(c));
    word(description.width);
    word(description.height);
    byte(0x91);  // global colour table of 4 entries, 2 bits of colour resolution
    byte(0);     // background index
    byte(0);     // aspect ratio
    for (unsigned rgb : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) {
        byte(rgb >> 16);
        byte((rgb >> 8) & 0xFF);
        byte(rgb & 0xFF);
    }
    if (description.loop_count) {
        byte(0x21);
        byte(0xFF);
        byte(11);
        for (char c : std::string("NETSCAPE2.0")) byte(static_cast<unsigned char>(c));
        byte(3);
        byte(1);
        word(*description.loop_count);
        byte(0);
    }
    for (const auto& f : description.frames) {
        byte(0x21);  // graphic control extension
        byte(0xF9);
        byte(4);
        byte((f.disposal << 2) | (f.transparent ? 1 : 0));
        word(f.delay_cs);
        byte(f.transparent.value_or(0));
        byte(0);
        byte(0x2C);  // image descriptor
        word(f.left);
        word(f.top);
        word(f.width);
        word(f.height);
        byte(0);
        byte(2);  // LZW minimum code size

        std::vector<std::uint8_t> data;
        unsigned bits = 0, count = 0;
        auto code = [&](unsigned c) {
            bits |= c << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (std::size_t i = 0; i < f.pixels.size(); ++i) {
            if (i % 2 == 0) code(4);  // clear
            code(f.pixels[i]);
        }
        code(5);  // end of information
        if (count) data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        for (std::size_t i = 0; i < data.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - i);
            byte(static_cast<unsigned>(n));
            out.insert(out.end(), data.begin() + i, data.begin() + i + n);
        }
        byte(0);
    }
    byte(0x3B);
    return out;
}

// A frame of one colour.
inline GifFrameSpec solid_frame(int left, int top, int width, int height, std::uint8_t colour,
                                unsigned delay_cs, unsigned disposal) {
    GifFrameSpec f{left, top, width, height, delay_cs, disposal, std::nullopt, {}};
    f.pixels.assign(static_cast<std::size_t>(width) * height, colour);
    return f;
}

}  // namespace korvel::test
