#pragma once

// The movie writer of the platform's media framework, in our own small form:
// one video input that takes images, H.264, HEVC or JPEG video, a QuickTime
// movie or an MPEG-4 container, over FFmpeg.
//
// Two kinds of output:
//  - a file (create()): written as it goes as a fragmented movie (the movie
//    header first, then each frame in a fragment of its own as it is
//    encoded), so that a process that dies leaves a movie that plays every
//    frame it had encoded; a fragment that the file cannot take whole (its
//    disk is full) is cut off again, and the writer fails with the movie whole
//    up to its last fragment. A key frame comes every movie fragment interval;
//  - segments (createForSegments()): fragmented MPEG-4 of the HTTP streaming
//    kind, written to no file. The initialisation segment (ftyp and moov) goes
//    to the delegate when writing starts, then every media segment (moof and
//    mdat) of about the preferred segment interval as it completes, the last
//    one when writing finishes.
// Every segment begins with a key frame: the writer asks the encoder for one
// once the interval has passed.
//
// Threads: appendImage() hands the image to the writer's own serial queue and
// returns at once. While that queue holds MaxPendingImages images the input is
// not ready for more media data, and a caller that expects media in real time
// drops its image instead of waiting. Conversion, encoding, muxing, the
// delegate's segments and finishWriting's completion run on that queue; the
// other methods may be called from any thread.

#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace platform::media {

enum class FileType { QuickTimeMovie, MPEG4 };

enum class VideoCodec { H264, HEVC, JPEG };

// How an image is fitted to the output size.
enum class ScalingMode {
    Resize,            // stretched to the output size
    ResizeAspect,      // scaled to fit inside, black bars around
    ResizeAspectFill,  // scaled to fill, what overflows cut off
    Fit,               // like ResizeAspect, but never scaled up
};

enum class EntropyMode { Default, CAVLC, CABAC };

struct VideoSettings {
    VideoCodec codec = VideoCodec::H264;
    int width = 0;   // output size in pixels; an odd one loses its last pixel
    int height = 0;
    ScalingMode scalingMode = ScalingMode::ResizeAspect;
    // Bits per second, for H.264 and HEVC; 0 leaves it to the encoder.
    qint64 averageBitRate = 0;
    EntropyMode entropyMode = EntropyMode::Default;  // H.264
    // The profile and level by the platform's names ("H264_High_4_1",
    // "H264_Main_AutoLevel", "HEVC_Main_AutoLevel"); empty or unknown: the
    // encoder's choice.
    QString profileLevel;
    // How many images a second arrive, for the encoder's rate control.
    int expectedFrameRate = 5;
    // Files of a steady frame rate: each frame lasts this long. An image takes
    // the nearest frame time after the session's start (one whose time is
    // taken already is dropped), and a gap (pictures that could not be taken)
    // is filled with the frame before it, held: the movie keeps the real time.
    // Zero: each frame of a file lasts 1 / expectedFrameRate.
    std::chrono::nanoseconds frameDuration{0};
};

enum class WriterStatus : int { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

enum class SegmentType : int { Initialization = 1, Separable = 2 };

class AssetWriter;

class AssetWriterDelegate {
public:
    virtual ~AssetWriterDelegate() = default;
    virtual void assetWriterDidOutputSegmentData(AssetWriter& writer, const QByteArray& data, SegmentType type) = 0;
};

class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
public:
    using Duration = std::chrono::nanoseconds;
    static constexpr int MaxPendingImages = 2;
    static inline const QString ErrorDomain = QStringLiteral("com.corvana.platform.AssetWriter");

    // Writes the file at `path`, replacing it.
    static std::shared_ptr<AssetWriter> create(const QString& path, FileType type);
    // Hands segments to the delegate.
    static std::shared_ptr<AssetWriter> createForSegments(FileType type);
    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    // Before startWriting().
    void setVideoSettings(const VideoSettings& settings);
    void setMovieFragmentInterval(Duration interval);          // files; 10 s unless set
    void setPreferredOutputSegmentInterval(Duration interval); // segments; 6 s unless set
    void setDelegate(std::weak_ptr<AssetWriterDelegate> delegate);

    // Opens the encoder and the container and writes the header (for segments:
    // hands over the initialisation segment). False when that fails: the
    // status is then Failed and error() says why.
    bool startWriting();
    // Presentation times of appended images count from this time.
    void startSessionAtSourceTime(Duration time);

    bool isReadyForMoreMediaData() const;
    // Waits until the input is ready for more media data, or no longer writes;
    // false after the time-out.
    bool waitUntilReadyForMoreMediaData(std::chrono::milliseconds timeout) const;
    // Queues one image; false when the input was not ready (the image is
    // dropped). Images with a presentation time not after the previous one's
    // are dropped when their turn comes.
    bool appendImage(const QImage& image, Duration presentationTime);
    // No more images; later appends are refused.
    void markAsFinished();
    // Encodes what is queued, ends the last fragment or segment and closes the
    // output; the status is then Completed, or Failed. The completion runs on
    // the writer's queue (at once there when writing never started).
    void finishWriting(std::function<void()> completion);

    WriterStatus status() const;
    OptionalError error() const;
    // Images the encoder has taken so far, and the frames it repeated to hold
    // one across a gap (frameDuration).
    qint64 encodedImageCount() const;
    qint64 heldFrameCount() const;

    struct Impl;

private:
    AssetWriter();
    // Shared with the work on the writer's queue, which may outlive the writer.
    std::shared_ptr<Impl> impl_;
};

// The text of a status as the platform names it ("Writing", "Failed", ...).
QString writerStatusName(WriterStatus status);

} // namespace platform::media
