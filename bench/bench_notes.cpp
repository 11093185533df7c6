// The lap notes editor with a stored 1 MB note, of ordinary words or a single word: the first
// wrap when the note is shown, and a finger's drag of 300 points over it afterwards (one offset a
// point), which must not wrap the text again.

#include "platform/ui/TextView.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

constexpr size_t kNoteBytes = 1 << 20;

std::string note(bool words) {
    if (!words)
        return std::string(kNoteBytes, 'w');
    std::string text;
    while (text.size() < kNoteBytes)
        text += "A long note. ";
    text.resize(kNoteBytes);
    return text;
}

std::vector<double> drag(int points) {
    std::vector<double> offsets;
    for (int i = 0; i < points; ++i)
        offsets.push_back(i * 1.0);
    return offsets;
}

// The note set and wrapped once, as opening the lap details does.
void BM_NotesShown(benchmark::State& state) {
    const std::string text = note(state.range(0) != 0);
    for (auto _ : state) {
        platform::TextView view(platform::Rect{0, 0, 300, 90});
        view.setText(text);
        benchmark::DoNotOptimize(view.contentHeight());
    }
    state.SetLabel(state.range(0) ? "words" : "one word");
}
BENCHMARK(BM_NotesShown)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A drag of 300 points over a note already shown.
void BM_NotesDragged(benchmark::State& state) {
    platform::TextView view(platform::Rect{0, 0, 300, 90});
    view.setText(note(state.range(0) != 0));
    benchmark::DoNotOptimize(view.contentHeight());
    const std::vector<double> offsets = drag(300);
    for (auto _ : state) {
        view.userDrag(offsets);
        benchmark::DoNotOptimize(view.contentOffset());
    }
    state.SetLabel(state.range(0) ? "words" : "one word");
}
BENCHMARK(BM_NotesDragged)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
