// Throughput of the translation engine on a megabyte of typical text and on its renderings.
#include "Translation.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>
#include <string_view>

namespace {

// Ordinary prose: letters, spaces, some digits and commas, and punctuation the encoder skips.
std::u16string typicalText(std::size_t size)
{
    static constexpr std::u16string_view sample =
        u"The quick brown fox jumps over the lazy dog, 1234567890 times. "
        u"Pack my box with five dozen liquor jugs! Sphinx of black quartz, judge my vow. ";
    std::u16string text;
    text.reserve(size);
    while (text.size() < size)
        text += sample.substr(0, std::min(sample.size(), size - text.size()));
    return text;
}

constexpr std::size_t kMegabyte = 1 << 20;

void encodeText(benchmark::State& state)
{
    const auto text = typicalText(kMegabyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(lexovo::translateText(text));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size())); // characters
}
BENCHMARK(encodeText)->Unit(benchmark::kMillisecond);

void decodeNato(benchmark::State& state)
{
    const auto line = lexovo::translateText(typicalText(kMegabyte)).nato;
    for (auto _ : state)
        benchmark::DoNotOptimize(lexovo::decodePhonetic(line));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * line.size())); // characters
}
BENCHMARK(decodeNato)->Unit(benchmark::kMillisecond);

void decodeWestern(benchmark::State& state)
{
    const auto line = lexovo::translateText(typicalText(kMegabyte)).western;
    for (auto _ : state)
        benchmark::DoNotOptimize(lexovo::decodePhonetic(line));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * line.size())); // characters
}
BENCHMARK(decodeWestern)->Unit(benchmark::kMillisecond);

void decodeMorse(benchmark::State& state)
{
    const auto line = lexovo::translateText(typicalText(kMegabyte)).morse;
    for (auto _ : state)
        benchmark::DoNotOptimize(lexovo::decodeMorse(line));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * line.size())); // characters
}
BENCHMARK(decodeMorse)->Unit(benchmark::kMillisecond);

} // namespace

// --keep-heap: let the allocator keep freed memory, so repeated runs measure the engine rather
// than the kernel handing out fresh zeroed pages for every 10 MB result (which dominates on
// virtual machines with costly page faults).
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--keep-heap") {
            mallopt(M_MMAP_THRESHOLD, 1 << 30);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
