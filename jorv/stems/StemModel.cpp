/*
 * Holds the one log destination shared by the whole process, and provides shape sizes and a
 * factory that puts off loading the model until it is called.
 */
#include "jorv/stems/StemModel.h"

#include <cstdio>
#include <mutex>

namespace jorv::stems {

namespace {

struct LogSink {
    std::mutex mutex;
    std::function<void(std::string_view)> sink;
};

LogSink& logSink()
{
    static LogSink s;
    return s;
}

} // namespace

// An empty shape gives 1; kMixShape gives 1 · 2 · 343,980 = 687,960.
std::size_t elementsOf(const std::vector<std::int64_t>& shape)
{
    std::size_t n = 1;
    for (const auto d : shape)
        n *= static_cast<std::size_t>(d);
    return n;
}

void setStemLog(std::function<void(std::string_view)> sink)
{
    auto& s = logSink();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = std::move(sink);
}

namespace detail {

void say(std::string_view message, std::string_view error)
{
    std::string line = "STEMS coreml: ";
    line.append(message);
    if (!error.empty()) {
        line.append(" \xE2\x80\x94 ");
        line.append(error);
    }
    auto& s = logSink();
    // Held during the sink call too, so lines from several threads come out one by one. A sink
    // must not call say or setStemLog, which would lock this mutex again.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.sink)
        s.sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace detail

StemModelFactory makeCoreMLStemFactory(std::string path)
{
    return [path = std::move(path)]() { return createCoreMLStemModel(path); };
}

} // namespace jorv::stems
