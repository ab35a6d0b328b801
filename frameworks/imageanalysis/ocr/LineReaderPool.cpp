#include "ocr/LineReaderPool.h"
#include "platform/Mutex.h"

#include <algorithm>
#include <numeric>

namespace kelvane::ocr {

LineReaderPool::LineReaderPool(std::vector<std::unique_ptr<LineReader>> readers) : readers_(std::move(readers)) {
    threads_.reserve(readers_.size() - 1);
    for (std::size_t i = 1; i < readers_.size(); ++i)
        threads_.emplace_back([this, i] { serve(i); });
}

LineReaderPool::~LineReaderPool() {
    {
        platform::MutexUniqueLock lock(mutex_);
        changed_.wait(lock, [this]() TESSERA_REQUIRES(mutex_) { return !reading_; });
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void LineReaderPool::takeLines(LineReader& reader) {
    for (;;) {
        std::size_t line;
        Frame frame;
        {
            platform::MutexLock lock(mutex_);
            if (frame_.next == frame_.order.size())
                return;
            line = frame_.order[frame_.next++];
            frame = {frame_.gray, frame_.boxes, {}, frame_.results, 0};
        }
        // Each line has its own place in the results; the mutex orders the
        // writes before the frame's end.
        (*frame.results)[line] = reader.readLine(*frame.gray, (*frame.boxes)[line]);
    }
}

void LineReaderPool::serve(std::size_t readerIndex) {
    std::size_t seen = 0;
    for (;;) {
        {
            platform::MutexUniqueLock lock(mutex_);
            changed_.wait(lock, [&]() TESSERA_REQUIRES(mutex_) { return stopping_ || frameNumber_ != seen; });
            if (stopping_)
                return;
            seen = frameNumber_;
        }
        takeLines(*readers_[readerIndex]);
        {
            platform::MutexLock lock(mutex_);
            --threadsReading_;
        }
        changed_.notify_all();
    }
}

std::vector<std::optional<LineText>> LineReaderPool::readLines(const QImage& gray, const std::vector<QRect>& boxes) {
    std::vector<std::optional<LineText>> results(boxes.size());
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Longest first, so that no long line is left for the end of the frame.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return boxes[a].width() > boxes[b].width(); });
    // One line, or one reader: nothing to share.
    const bool shared = !threads_.empty() && boxes.size() > 1;
    {
        platform::MutexLock lock(mutex_);
        reading_ = true;
        frame_ = Frame{&gray, &boxes, std::move(order), &results, 0};
        if (shared) {
            ++frameNumber_;
            threadsReading_ = threads_.size();
        }
    }
    if (shared)
        changed_.notify_all();
    takeLines(*readers_.front());
    platform::MutexUniqueLock lock(mutex_);
    changed_.wait(lock, [this]() TESSERA_REQUIRES(mutex_) { return threadsReading_ == 0; });
    frame_ = Frame{};
    reading_ = false;
    // Told under the lock: a destructor waiting for the frame's end goes on
    // only once nothing of the pool is touched here any more.
    changed_.notify_all();
    return results;
}

} // namespace kelvane::ocr
