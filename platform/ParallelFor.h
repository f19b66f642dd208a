#pragma once

#include <QtGlobal>

#include <algorithm>
#include <thread>
#include <vector>

// Runs work(i) for every i below count, spread over a few threads when there is enough of it
// (at least minPerThread each), and returns once all are done. work must be safe to run
// concurrently for different i.
template <typename Work> void parallelFor(qsizetype count, qsizetype minPerThread, const Work& work)
{
    const auto cores = qsizetype(std::max(1u, std::thread::hardware_concurrency()));
    const qsizetype workers = std::clamp<qsizetype>(count / minPerThread, 1, std::min(cores, 8ll));
    if (workers == 1) {
        for (qsizetype i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(size_t(workers));
    for (qsizetype w = 0; w < workers; ++w) {
        threads.emplace_back([&work, w, workers, count] {
            for (qsizetype i = w; i < count; i += workers)
                work(i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}
