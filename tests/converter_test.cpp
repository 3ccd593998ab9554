// The converter behind sumpleks-cli, in memory: input files that change under it.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "convert.h"
#include "formats.h"

using namespace sumpleks::cli;

namespace {

class StringSink final : public Sink {
public:
    void write(std::span<const Piece> pieces) override {
        for (const Piece& p : pieces) text.append(p.data, p.size);
    }
    std::string text;
};

// A regular file of `size` bytes that ends early: cut to `shrunk` while it is read.
class ShrinkingFile final : public Source {
public:
    ShrinkingFile(std::string text, std::int64_t size) : text_(std::move(text)), size_(size) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t k = std::min(n, text_.size() - at_);
        std::memcpy(buffer, text_.data() + at_, k);
        at_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }
    std::int64_t expectedSize() const override { return size_; }
    std::int64_t currentSize() const override { return static_cast<std::int64_t>(text_.size()); }

private:
    std::string text_;
    std::int64_t size_;
    std::size_t at_ = 0;
};

}  // namespace

TEST(Converter, AFileThatShrinksWhileReadIsAnError) {
    Settings settings;
    StringSink sink;
    std::ostringstream messages;
    const auto formatter = Formatter::make(settings.format, sink);
    Converter converter(settings, *formatter, messages, 4096);
    ShrinkingFile file("текст\n", 1000);
    EXPECT_FALSE(converter.convert(file, "in.txt"));
    EXPECT_EQ(messages.str(), "sumpleks-cli: in.txt: the file shrank while it was read (11 of 1000 bytes read, 11 left)\n");

    // A file that is all there is fine.
    ShrinkingFile whole("текст\n", 11);
    EXPECT_TRUE(converter.convert(whole, "in.txt"));
}
