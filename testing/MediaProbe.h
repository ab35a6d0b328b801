#pragma once

// What ffprobe (installed with FFmpeg by scripts/install-deps) reads of a
// movie: the first video stream and the container, with every frame counted.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace testing_support {

struct ProbedVideo {
    QString formatName;  // "mov,mp4,m4a,3gp,3g2,mj2"
    QString codecName;   // "h264", "hevc", "mjpeg"
    QString codecTag;    // "avc1", "hvc1", "jpeg"
    int width = 0;
    int height = 0;
    qint64 frameCount = 0;
    double duration = 0;  // seconds, of the container
};

// Nothing when ffprobe cannot read the file; `problem` then says why.
std::optional<ProbedVideo> probeVideo(const QString& path, QString* problem = nullptr);

// One frame of a movie as ffmpeg decodes it: its presentation time and its
// picture, scaled to the size asked for.
struct DecodedFrame {
    double time = 0;  // seconds
    QImage picture;   // RGB888
};
// Every frame of the first video stream, in order; nothing when ffmpeg cannot
// read the file (`problem` then says why).
std::optional<QList<DecodedFrame>> decodeFrames(const QString& path, QSize size, QString* problem = nullptr);
// How far apart two pictures of one size are: the mean difference of their
// channels, 0 to 255.
double pictureDistance(const QImage& a, const QImage& b);

// How many movie fragments (a "moof" box and the "mdat" box after it) the
// file holds whole: a file that is being written may end inside one.
int completeFragments(const QString& path);
// The bytes after the file's last whole box (a fragment counts once its
// "mdat" is whole): what a movie written until its disk filled must not hold.
qint64 bytesAfterWholeBoxes(const QString& path);

// Writes the files one after the other into `path` (segments into one movie).
bool concatenateFiles(const QStringList& parts, const QString& path);

} // namespace testing_support
