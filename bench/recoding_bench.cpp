// Throughput of the recoding core on blocks that stay in the L2 cache: the
// 31-letter scan of decodesym() itself, the 256-entry table, the vector kernels,
// the pass that also marks doubtful characters and counts line breaks, dropping
// CRs (with a copy of the block each time), and UTF-8 decoding.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "utf8.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;

// Russian prose-like text in UTF-8: words, spaces, punctuation, line breaks.
std::string russianUtf8(std::size_t size) {
    static const char* const words[] = {"и",         "в",         "не",      "на",     "что",        "Радио",
                                        "компьютер", "программа", "текст",   "строка", "буква",      "экран",
                                        "память",    "ассемблер", "монитор", "ещё",    "объявление", "съёмка",
                                        "Щука",      "чаща",      "юг",      "ящик",   "эхо",        "86РК"};
    std::mt19937 rng(86);
    std::string text;
    while (text.size() < size) {
        text += words[rng() % std::size(words)];
        text += rng() % 12 == 0 ? ".\n" : rng() % 8 == 0 ? ", " : " ";
    }
    text.resize(size);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    return text;
}

std::vector<sumpleks::Character> russian1251(std::size_t size) {
    const std::string utf8 = russianUtf8(size * 2);
    std::vector<sumpleks::Character> out(utf8.size() + 4);
    std::vector<sumpleks::Utf8Exception> ex;
    sumpleks::Utf8Decoder decoder;
    out.resize(static_cast<std::size_t>(
        decoder.decode(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), out.data(), ex)));
    out.resize(size);
    return out;
}

void Decodesym(benchmark::State& state) {
    const auto in = russian1251(kBlock);
    std::vector<sumpleks::Character> out(kBlock);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) out[i] = sumpleks::decodesym(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(Decodesym);

// Labels the run with the kernel, or skips it when this processor lacks the kernel.
bool usable(benchmark::State& state, sumpleks::Kernel kernel) {
    if (!sumpleks::kernelSupported(kernel)) {
        state.SkipWithError("not on this processor");
        return false;
    }
    state.SetLabel(sumpleks::kernelName(kernel));
    return true;
}

void Kernel(benchmark::State& state) {
    const auto kernel = static_cast<sumpleks::Kernel>(state.range(0));
    if (!usable(state, kernel)) return;
    const auto in = russian1251(kBlock);
    std::vector<sumpleks::Character> out(kBlock);
    for (auto _ : state) {
        sumpleks::recodeBufferWith(kernel, in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(Kernel)->DenseRange(0, 2);

void KernelAndMarks(benchmark::State& state) {
    const auto kernel = static_cast<sumpleks::Kernel>(state.range(0));
    if (!usable(state, kernel)) return;
    const auto in = russian1251(kBlock);
    std::vector<sumpleks::Character> out(kBlock);
    std::vector<std::uint32_t> marks(kBlock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sumpleks::recodeAndMarkWith(kernel, in.data(), out.data(), kBlock, marks.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(KernelAndMarks)->DenseRange(0, 2);

// CR LF line ends turned into LF: every CR dropped from a block of prose.
void DropBreaks(benchmark::State& state) {
    auto in = russian1251(kBlock);
    for (std::size_t i = 40; i + 1 < in.size(); i += 48) in[i] = '\r', in[i + 1] = '\n';
    std::vector<sumpleks::Character> work(in.size());
    for (auto _ : state) {
        std::copy(in.begin(), in.end(), work.begin());
        benchmark::DoNotOptimize(sumpleks::dropBreaks(work.data(), work.size(), true, false));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(DropBreaks);

// UTF-8 in, Windows-1251 out; bytes counted are UTF-8 bytes.
void Utf8(benchmark::State& state) {
    const std::string in = russianUtf8(kBlock);
    std::vector<std::uint8_t> out(kBlock + 4);
    std::vector<sumpleks::Utf8Exception> ex;
    for (auto _ : state) {
        sumpleks::Utf8Decoder decoder;
        ex.clear();
        benchmark::DoNotOptimize(
            decoder.decode(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), out.data(), ex));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(Utf8);

}  // namespace

BENCHMARK_MAIN();
