// The preferences file with 200 keys of every kind: reading it at start-up; one assignment as the
// main thread pays for it (the value in memory, the file write handed to the end of the turn); and
// the write itself (temporary, flush, rename), which runs on the store's writer thread.
// Goals: an assignment on the main thread stays under 20 µs; a write of the file under 1 ms.

#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace {

using velquin::JSONFileUserDefaultsStore;
using velquin::UserDefaultsData;
using velquin::UserDefaultsDate;

class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = "/tmp/velquin-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(m_path); }
    std::filesystem::path file() const { return m_path / "velquin" / "defaults.json"; }

private:
    std::filesystem::path m_path;
};

std::string numbered(const char *prefix, int number)
{
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

// 200 keys: the real preferences plus keys of every stored type.
void fill(JSONFileUserDefaultsStore &store)
{
    for (int index = 0; index < 40; ++index) {
        store.set(numbered("flag", index), index % 2 == 0);
        store.set(numbered("text", index), numbered("a value of moderate length ", index));
        store.set(numbered("list", index), std::vector<std::string>{"alpha", "beta", numbered("gamma", index)});
        store.set(numbered("data", index),
                  UserDefaultsData{R"({"keyCode":36,"modifierRawValue":1179648,"keyLabel":"↩"})"});
        store.set(numbered("date", index), UserDefaultsDate(std::chrono::seconds(1765754115 + index)));
    }
}

void BM_LoadDefaultsFile(benchmark::State &state)
{
    BenchFolder folder;
    {
        JSONFileUserDefaultsStore store(folder.file());
        fill(store);
    }
    for (auto _ : state) {
        JSONFileUserDefaultsStore store(folder.file());
        benchmark::DoNotOptimize(store.keys().size());
    }
}
BENCHMARK(BM_LoadDefaultsFile)->Unit(benchmark::kMicrosecond);

void BM_SetOnTheMainThread(benchmark::State &state)
{
    BenchFolder folder;
    JSONFileUserDefaultsStore store(folder.file());
    fill(store);
    store.flush();
    bool flag = false;
    for (auto _ : state) {
        flag = !flag;
        store.set("soundEnabled", flag);
    }
}
BENCHMARK(BM_SetOnTheMainThread)->Unit(benchmark::kMicrosecond);

// What the writer thread does once per turn with a change, timed here on the calling thread.
void BM_SetWritesDefaultsFile(benchmark::State &state)
{
    BenchFolder folder;
    JSONFileUserDefaultsStore store(folder.file());
    fill(store);
    bool flag = false;
    for (auto _ : state) {
        flag = !flag;
        store.set("soundEnabled", flag);
        store.flush();
    }
}
BENCHMARK(BM_SetWritesDefaultsFile)->Unit(benchmark::kMicrosecond);

void BM_SettingsToggleOnTheMainThread(benchmark::State &state)
{
    BenchFolder folder;
    auto store = std::make_shared<JSONFileUserDefaultsStore>(folder.file());
    fill(*store);
    velquin::Settings settings(store);
    bool flag = false;
    for (auto _ : state) {
        flag = !flag;
        settings.setSoundEnabled(flag);
    }
}
BENCHMARK(BM_SettingsToggleOnTheMainThread)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
