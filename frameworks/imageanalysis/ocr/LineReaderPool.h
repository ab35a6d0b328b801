#pragma once

// Reads the lines of one frame on several line readers at once. Each reader
// keeps to one thread: the first to the thread that asks for the frame, each
// other one to a thread of its own. The lines are shared out longest first;
// every result goes back in its line's place, so the frame gets what one
// reader would have given it. A frame's reading ends when its last line is
// read, and the next frame starts only then.

#include "ocr/LineReader.h"
#include "platform/Mutex.h"

#include <QImage>
#include <QRect>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kelvane::ocr {

class LineReaderPool {
public:
    // At least one reader.
    explicit LineReaderPool(std::vector<std::unique_ptr<LineReader>> readers);
    // Waits for a frame that another thread is reading, then for the readers'
    // threads to end, and frees the readers.
    ~LineReaderPool();
    LineReaderPool(const LineReaderPool&) = delete;
    LineReaderPool& operator=(const LineReaderPool&) = delete;

    std::size_t size() const { return readers_.size(); }
    QRect cropFor(const QRect& box, const QSize& frame) const { return readers_.front()->cropFor(box, frame); }

    // The reading of each box of the frame, in the boxes' order.
    std::vector<std::optional<LineText>> readLines(const QImage& gray, const std::vector<QRect>& boxes);

private:
    // One frame's work: its lines longest first, the next one to take, and
    // where each reading goes.
    struct Frame {
        const QImage* gray = nullptr;
        const std::vector<QRect>* boxes = nullptr;
        std::vector<std::size_t> order;
        std::vector<std::optional<LineText>>* results = nullptr;
        std::size_t next = 0;  // under the pool's mutex
    };

    void takeLines(LineReader& reader);
    void serve(std::size_t readerIndex);

    std::vector<std::unique_ptr<LineReader>> readers_;
    std::vector<std::thread> threads_;  // filled by the constructor, joined by the destructor: no lock

    platform::Mutex mutex_;
    platform::ConditionVariable changed_;
    Frame frame_ TESSERA_GUARDED_BY(mutex_);
    std::size_t frameNumber_ TESSERA_GUARDED_BY(mutex_) = 0;    // counts the frames handed to the threads
    std::size_t threadsReading_ TESSERA_GUARDED_BY(mutex_) = 0;  // of the current frame
    bool reading_ TESSERA_GUARDED_BY(mutex_) = false;            // a frame is in progress
    bool stopping_ TESSERA_GUARDED_BY(mutex_) = false;
};

} // namespace kelvane::ocr
