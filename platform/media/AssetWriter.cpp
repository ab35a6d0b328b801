#include "platform/media/AssetWriter.h"

#include "platform/Queue.h"
#include "platform/media/ImageConverter.h"
#include "platform/Mutex.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <QFile>

#include <atomic>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform::media {

namespace {

// The clock of the encoded stream: 90 kHz, the usual one of video.
constexpr AVRational StreamTimeBase{1, 90000};
constexpr int IoBufferSize = 1 << 16;

QString averrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

Error writerError(const QString& what, int code = 0) {
    return Error(AssetWriter::ErrorDomain, code < 0 ? code : -1,
                 code < 0 ? what + QStringLiteral(": ") + averrorText(code) : what);
}

int64_t ticks(std::chrono::nanoseconds time) {
    return av_rescale_q(time.count(), AVRational{1, 1000000000}, StreamTimeBase);
}

// "H264_High_4_1" → ("high", "4.1"); "H264_Main_AutoLevel" → ("main", "").
std::pair<QByteArray, QByteArray> profileAndLevel(const QString& name) {
    const QStringList parts = name.split(u'_');
    if (parts.size() < 3)
        return {};
    const QByteArray profile = parts.at(1).toLower().toLatin1();
    if (profile != "baseline" && profile != "main" && profile != "high")
        return {};
    if (parts.at(2) == QLatin1String("AutoLevel"))
        return {profile, {}};
    return {profile, parts.mid(2).join(u'.').toLatin1()};
}

} // namespace

struct AssetWriter::Impl {
    // Set up before writing starts.
    QString path;  // empty: segments
    FileType fileType = FileType::MPEG4;
    VideoSettings settings;
    std::chrono::nanoseconds fragmentInterval = std::chrono::seconds(10);
    std::chrono::nanoseconds segmentInterval = std::chrono::seconds(6);
    std::weak_ptr<AssetWriter> owner;
    std::shared_ptr<SerialQueue> queue;

    mutable platform::Mutex mutex;
    mutable platform::ConditionVariable changed;
    WriterStatus status TESSERA_GUARDED_BY(mutex) = WriterStatus::Unknown;
    OptionalError error TESSERA_GUARDED_BY(mutex);
    int pending TESSERA_GUARDED_BY(mutex) = 0;
    bool inputFinished TESSERA_GUARDED_BY(mutex) = false;
    std::chrono::nanoseconds sessionStart TESSERA_GUARDED_BY(mutex){0};
    std::weak_ptr<AssetWriterDelegate> delegate TESSERA_GUARDED_BY(mutex);  // may be set while writing
    std::atomic<qint64> encoded{0};  // images the encoder took
    std::atomic<qint64> held{0};     // frames repeated to hold an image across a gap

    // The writer's queue only.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ImageConverter converter;
    int fd = -1;
    // Files: the bytes written, and those of the header and the fragments
    // written whole, which a failure keeps (a torn fragment is cut off).
    qint64 outputBytes = 0;
    qint64 wholeBytes = 0;
    QByteArray output;  // segments: the bytes of the one being written
    int64_t fragmentStart = AV_NOPTS_VALUE;
    int64_t lastPts = AV_NOPTS_VALUE;
    std::deque<int64_t> cuts;  // forced key frames, each to begin a fragment
    bool fragmentHasPackets = false;

    ~Impl() { closeOutput(); }

    bool segments() const { return path.isEmpty(); }

    static int writeOutput(void* opaque,
#if LIBAVFORMAT_VERSION_MAJOR >= 61
                           const
#endif
                           uint8_t* bytes,
                           int size) {
        auto* self = static_cast<Impl*>(opaque);
        if (self->segments()) {
            self->output.append(reinterpret_cast<const char*>(bytes), size);
            return size;
        }
        int done = 0;
        while (done < size) {
            const ssize_t written = ::write(self->fd, bytes + done, size_t(size - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return AVERROR(errno);
            done += int(written);
            self->outputBytes += written;
        }
        return size;
    }

    // The file holds whole what was flushed so far.
    void markWhole() {
        if (!segments())
            wholeBytes = outputBytes;
    }

    void fail(const Error& failure) {
        {
            platform::MutexLock lock(mutex);
            if (status == WriterStatus::Failed)
                return;
            status = WriterStatus::Failed;
            error = failure;
        }
        // A file that could not take a fragment (its disk is full, say) keeps
        // the movie it held whole.
        if (fd >= 0 && outputBytes > wholeBytes && ::ftruncate(fd, wholeBytes) == 0)
            outputBytes = wholeBytes;
        changed.notify_all();
    }

    bool isWriting() const {
        platform::MutexLock lock(mutex);
        return status == WriterStatus::Writing;
    }

    OptionalError open();
    OptionalError openEncoder();
    void encode(const QImage& image, std::chrono::nanoseconds presentationTime);
    // The steady frame of a file, in stream ticks; 0 for none.
    int64_t frameStep() const { return segments() ? 0 : ticks(settings.frameDuration); }
    bool holdLastFrameUntil(int64_t pts);
    bool sendFrame(int64_t pts);
    bool drain();
    bool writePacket();
    bool flushFragment();
    void emitSegment(SegmentType type) TESSERA_EXCLUDES(mutex);
    void finish();
    void closeOutput();
};

OptionalError AssetWriter::Impl::open() {
    // 4:2:0 video wants even sizes: an odd width or height loses its last pixel.
    settings.width -= settings.width % 2;
    settings.height -= settings.height % 2;
    if (settings.width <= 0 || settings.height <= 0)
        return writerError(QStringLiteral("The output size must be at least 2 by 2"));
    if (settings.codec != VideoCodec::JPEG && settings.averageBitRate < 0)
        return writerError(QStringLiteral("The average bit rate must not be negative"));
    const std::chrono::nanoseconds interval = segments() ? segmentInterval : fragmentInterval;
    if (interval <= std::chrono::nanoseconds::zero())
        return writerError(QStringLiteral("The segment interval must be above zero"));

    const char* formatName = fileType == FileType::QuickTimeMovie ? "mov" : "mp4";
    if (int result = avformat_alloc_output_context2(&format, nullptr, formatName, nullptr); result < 0)
        return writerError(QStringLiteral("Could not make the container"), result);
    if (!segments()) {
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return writerError(QStringLiteral("Could not create the file: ") + QString::fromLocal8Bit(strerror(errno)));
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    format->pb = avio_alloc_context(buffer, IoBufferSize, 1, this, nullptr, &Impl::writeOutput, nullptr);
    if (!format->pb) {
        av_free(buffer);
        return writerError(QStringLiteral("Out of memory"));
    }
    format->flags |= AVFMT_FLAG_CUSTOM_IO;

    if (OptionalError failure = openEncoder())
        return failure;
    stream = avformat_new_stream(format, nullptr);
    if (!stream)
        return writerError(QStringLiteral("Out of memory"));
    stream->time_base = StreamTimeBase;
    if (int result = avcodec_parameters_from_context(stream->codecpar, codec); result < 0)
        return writerError(QStringLiteral("Could not describe the stream"), result);
    if (settings.codec == VideoCodec::HEVC)
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

    // An empty moov first, then fragments only when asked for: the header and
    // each fragment come out whole, one at a time.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags",
                segments() ? "frag_custom+empty_moov+default_base_moof+skip_trailer"
                           : "frag_custom+empty_moov+default_base_moof",
                0);
    const int result = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (result < 0)
        return writerError(QStringLiteral("Could not write the header"), result);
    avio_flush(format->pb);
    if (format->pb->error < 0)
        return writerError(QStringLiteral("Could not write the header"), format->pb->error);
    markWhole();

    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet)
        return writerError(QStringLiteral("Out of memory"));
    frame->format = codec->pix_fmt;
    frame->width = settings.width;
    frame->height = settings.height;
    if (int allocated = av_frame_get_buffer(frame, 0); allocated < 0)
        return writerError(QStringLiteral("Out of memory"), allocated);
    return std::nullopt;
}

OptionalError AssetWriter::Impl::openEncoder() {
    const char* encoderName = settings.codec == VideoCodec::H264   ? "libx264"
                              : settings.codec == VideoCodec::HEVC ? "libx265"
                                                                   : "mjpeg";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        return writerError(QStringLiteral("No encoder ") + QLatin1String(encoderName));
    codec = avcodec_alloc_context3(encoder);
    if (!codec)
        return writerError(QStringLiteral("Out of memory"));
    const int frameRate = std::max(1, settings.expectedFrameRate);
    const auto interval = segments() ? segmentInterval : fragmentInterval;
    codec->width = settings.width;
    codec->height = settings.height;
    codec->time_base = StreamTimeBase;
    codec->framerate = AVRational{frameRate, 1};
    codec->sample_aspect_ratio = AVRational{1, 1};
    // A file takes each frame as it is encoded: frame threads would hold
    // frames back, and a process that dies would lose them.
    codec->thread_count = segments() ? 0 : 1;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    if (settings.codec == VideoCodec::JPEG) {
        codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality = FF_QP2LAMBDA * 3;
    } else {
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->bit_rate = settings.averageBitRate;
        // The writer forces a key frame at each interval; the encoder's own
        // interval only guards long ones.
        const double seconds = std::chrono::duration<double>(interval).count();
        codec->gop_size = int(std::clamp(2 * seconds * frameRate, 1.0, 600.0));
        av_dict_set(&options, "preset", settings.codec == VideoCodec::H264 ? "veryfast" : "ultrafast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "forced-idr", "1", 0);
    }
    if (settings.codec == VideoCodec::H264) {
        if (settings.entropyMode != EntropyMode::Default)
            av_dict_set(&options, "coder", settings.entropyMode == EntropyMode::CAVLC ? "cavlc" : "cabac", 0);
        const auto [profile, level] = profileAndLevel(settings.profileLevel);
        if (!profile.isEmpty() && settings.profileLevel.startsWith(QLatin1String("H264_")))
            av_dict_set(&options, "profile", profile.constData(), 0);
        if (!level.isEmpty())
            av_dict_set(&options, "level", level.constData(), 0);
    }
    const int result = avcodec_open2(codec, encoder, &options);
    av_dict_free(&options);
    if (result < 0)
        return writerError(QStringLiteral("Could not open the encoder"), result);
    return std::nullopt;
}

void AssetWriter::Impl::encode(const QImage& image, std::chrono::nanoseconds presentationTime) {
    if (!isWriting())
        return;
    std::chrono::nanoseconds start;
    {
        platform::MutexLock lock(mutex);
        start = sessionStart;
    }
    int64_t pts = ticks(presentationTime - start);
    const int64_t step = frameStep();
    if (step > 0 && pts >= 0)
        pts = (pts + step / 2) / step * step;
    if (image.isNull() || pts < 0 || (lastPts != AV_NOPTS_VALUE && pts <= lastPts))
        return;
    if (!holdLastFrameUntil(pts))
        return;
    if (int result = av_frame_make_writable(frame); result < 0) {
        fail(writerError(QStringLiteral("Out of memory"), result));
        return;
    }
    if (!converter.convert(image, settings.scalingMode, frame)) {
        fail(writerError(QStringLiteral("Could not convert the image")));
        return;
    }
    if (sendFrame(pts))
        ++encoded;
}

// The frame before, still in `frame`, sent again at each frame time before `pts`.
bool AssetWriter::Impl::holdLastFrameUntil(int64_t pts) {
    const int64_t step = frameStep();
    if (step <= 0 || lastPts == AV_NOPTS_VALUE)
        return true;
    for (int64_t time = lastPts + step; time < pts; time += step) {
        if (!sendFrame(time))
            return false;
        ++held;
    }
    return true;
}

bool AssetWriter::Impl::sendFrame(int64_t pts) {
    lastPts = pts;
    frame->pts = pts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    frame->quality = codec->global_quality;
    const int64_t interval = ticks(segments() ? segmentInterval : fragmentInterval);
    if (fragmentStart == AV_NOPTS_VALUE) {
        fragmentStart = pts;
    } else if (pts - fragmentStart >= interval) {
        frame->pict_type = AV_PICTURE_TYPE_I;
        fragmentStart = pts;
        cuts.push_back(pts);
    }
    if (int result = avcodec_send_frame(codec, frame); result < 0) {
        fail(writerError(QStringLiteral("Could not encode the image"), result));
        return false;
    }
    return drain();
}

// Writes every packet the encoder has ready.
bool AssetWriter::Impl::drain() {
    for (;;) {
        const int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            fail(writerError(QStringLiteral("Could not encode the image"), result));
            return false;
        }
        const bool written = writePacket();
        av_packet_unref(packet);
        if (!written)
            return false;
    }
}

bool AssetWriter::Impl::writePacket() {
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    if (key && !cuts.empty() && packet->pts >= cuts.front()) {
        while (!cuts.empty() && cuts.front() <= packet->pts)
            cuts.pop_front();
        if (fragmentHasPackets && !flushFragment())
            return false;
    }
    if (const int64_t step = frameStep(); step > 0)
        packet->duration = step;
    else if (packet->duration <= 0)
        packet->duration = StreamTimeBase.den / std::max(1, settings.expectedFrameRate);
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (int result = av_write_frame(format, packet); result < 0) {
        fail(writerError(QStringLiteral("Could not write the video"), result));
        return false;
    }
    fragmentHasPackets = true;
    // A file takes each frame whole as it comes: a process that dies leaves
    // every frame it had encoded.
    return segments() || flushFragment();
}

bool AssetWriter::Impl::flushFragment() {
    // A null packet ends the fragment under way (moof and mdat).
    if (int result = av_write_frame(format, nullptr); result < 0) {
        fail(writerError(QStringLiteral("Could not write the video"), result));
        return false;
    }
    avio_flush(format->pb);
    if (format->pb->error < 0) {
        fail(writerError(QStringLiteral("Could not write the video"), format->pb->error));
        return false;
    }
    markWhole();
    fragmentHasPackets = false;
    if (segments())
        emitSegment(SegmentType::Separable);
    return true;
}

void AssetWriter::Impl::emitSegment(SegmentType type) {
    const QByteArray data = std::exchange(output, QByteArray());
    if (data.isEmpty())
        return;
    const auto writer = owner.lock();
    std::shared_ptr<AssetWriterDelegate> receiver;
    {
        platform::MutexLock lock(mutex);
        receiver = delegate.lock();
    }
    if (writer && receiver)
        receiver->assetWriterDidOutputSegmentData(*writer, data, type);
}

void AssetWriter::Impl::finish() {
    if (isWriting()) {
        bool ok = avcodec_send_frame(codec, nullptr) >= 0 && drain();
        ok = ok && (!fragmentHasPackets || flushFragment());
        if (ok) {
            if (int result = av_write_trailer(format); result < 0) {
                fail(writerError(QStringLiteral("Could not finish the video"), result));
            } else {
                avio_flush(format->pb);
                if (format->pb->error < 0)
                    fail(writerError(QStringLiteral("Could not finish the video"), format->pb->error));
                else if (segments())
                    emitSegment(SegmentType::Separable);
                else
                    markWhole();
            }
        }
    }
    closeOutput();
    {
        platform::MutexLock lock(mutex);
        if (status == WriterStatus::Writing)
            status = WriterStatus::Completed;
    }
    changed.notify_all();
}

void AssetWriter::Impl::closeOutput() {
    if (format) {
        if (format->pb) {
            av_freep(&format->pb->buffer);
            avio_context_free(&format->pb);
        }
        avformat_free_context(format);
        format = nullptr;
    }
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// --- the writer ---------------------------------------------------------------------

AssetWriter::AssetWriter() : impl_(std::make_shared<Impl>()) {
    // FFmpeg's own chatter (notes on formats and options) stays out of the
    // program's standard error; failures reach the caller as errors.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
}

AssetWriter::~AssetWriter() = default;

std::shared_ptr<AssetWriter> AssetWriter::create(const QString& path, FileType type) {
    std::shared_ptr<AssetWriter> writer(new AssetWriter());
    writer->impl_->path = path;
    writer->impl_->fileType = type;
    writer->impl_->owner = writer;
    return writer;
}

std::shared_ptr<AssetWriter> AssetWriter::createForSegments(FileType type) {
    return create(QString(), type);
}

void AssetWriter::setVideoSettings(const VideoSettings& settings) {
    impl_->settings = settings;
}

void AssetWriter::setMovieFragmentInterval(Duration interval) {
    impl_->fragmentInterval = interval;
}

void AssetWriter::setPreferredOutputSegmentInterval(Duration interval) {
    impl_->segmentInterval = interval;
}

void AssetWriter::setDelegate(std::weak_ptr<AssetWriterDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

bool AssetWriter::startWriting() {
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->status != WriterStatus::Unknown)
            return false;
    }
    impl_->queue = SerialQueue::create(QStringLiteral("com.corvana.platform.AssetWriter"));
    OptionalError failure;
    // The header is written on the writer's queue, like everything after it, so
    // that the initialisation segment reaches the delegate there too.
    impl_->queue->sync([&] {
        failure = impl_->open();
        if (!failure) {
            {
                platform::MutexLock lock(impl_->mutex);
                impl_->status = WriterStatus::Writing;
            }
            if (impl_->segments())
                impl_->emitSegment(SegmentType::Initialization);
        }
    });
    if (failure) {
        impl_->closeOutput();
        impl_->fail(*failure);
        return false;
    }
    return true;
}

void AssetWriter::startSessionAtSourceTime(Duration time) {
    platform::MutexLock lock(impl_->mutex);
    impl_->sessionStart = time;
}

bool AssetWriter::isReadyForMoreMediaData() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->status == WriterStatus::Writing && !impl_->inputFinished && impl_->pending < MaxPendingImages;
}

bool AssetWriter::waitUntilReadyForMoreMediaData(std::chrono::milliseconds timeout) const {
    platform::MutexUniqueLock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&]() TESSERA_REQUIRES(impl_->mutex) {
        return impl_->status != WriterStatus::Writing || impl_->inputFinished || impl_->pending < MaxPendingImages;
    });
}

bool AssetWriter::appendImage(const QImage& image, Duration presentationTime) {
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->status != WriterStatus::Writing || impl_->inputFinished || impl_->pending >= MaxPendingImages)
            return false;
        ++impl_->pending;
    }
    impl_->queue->async([impl = impl_, image, presentationTime] {
        impl->encode(image, presentationTime);
        {
            platform::MutexLock lock(impl->mutex);
            --impl->pending;
        }
        impl->changed.notify_all();
    });
    return true;
}

void AssetWriter::markAsFinished() {
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->inputFinished = true;
    }
    impl_->changed.notify_all();
}

void AssetWriter::finishWriting(std::function<void()> completion) {
    markAsFinished();
    if (!impl_->queue) {
        if (completion)
            completion();
        return;
    }
    impl_->queue->async([impl = impl_, completion = std::move(completion)] {
        impl->finish();
        if (completion)
            completion();
    });
}

WriterStatus AssetWriter::status() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->status;
}

OptionalError AssetWriter::error() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->error;
}

qint64 AssetWriter::encodedImageCount() const {
    return impl_->encoded;
}

qint64 AssetWriter::heldFrameCount() const {
    return impl_->held;
}

QString writerStatusName(WriterStatus status) {
    switch (status) {
    case WriterStatus::Unknown:
        return QStringLiteral("Unknown");
    case WriterStatus::Writing:
        return QStringLiteral("Writing");
    case WriterStatus::Completed:
        return QStringLiteral("Completed");
    case WriterStatus::Failed:
        return QStringLiteral("Failed");
    case WriterStatus::Cancelled:
        return QStringLiteral("Cancelled");
    }
    return QString();
}

} // namespace platform::media
