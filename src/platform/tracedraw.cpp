/*
 * Draws a trace preview into an image the size of frame: the A, C, G and T channels as coloured
 * lines, the called bases as letters above their peaks, and the sample name, if any, below.
 * drawTrace keeps the called bases that fit the width and takes a sample range around their peaks.
 * It scales heights to the tallest value in that range, then paints. A frame that is too small, a
 * missing channel, or too short a range gives a null image.
 */
#include "platform/tracedraw.h"

#include "core/abif.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const char kBases[] = {'A', 'C', 'G', 'T'};

QFont previewFont(int pixels, bool bold)
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

QColor traceColour(char base)
{
    switch (base) {
    case 'A': return QColor(0, 170, 0);
    case 'C': return QColor(0, 0, 255);
    case 'G': return QColor(0, 0, 0);
    case 'T': return QColor(230, 0, 0);
    default: return QColor(128, 128, 128);
    }
}

QImage drawTrace(const AbifTrace &trace, const QSize &frame)
{
    if (frame.width() < 8 || frame.height() < 32)
        return {};
    std::array<const QList<qint16> *, 4> channel{};
    // samples ends as the shortest channel's length, so every index below it is valid in all four
    // channels.
    qsizetype samples = -1;
    for (int i = 0; i < 4; ++i) {
        channel[size_t(i)] = trace.channelOf(kBases[i]);
        if (!channel[size_t(i)])
            return {};
        const qsizetype n = channel[size_t(i)]->size();
        samples = samples < 0 ? n : std::min(samples, n);
    }
    if (samples < 2)
        return {};

    // The called bases whose peaks lie in the channels, in order; a peak out
    // of order or out of range ends them.
    const int fit = std::max(1, (frame.width() - 2) / kTraceBaseWidth);
    // Bases and peaks are paired by index, so only as many as the shorter list holds are
    // considered.
    const qsizetype called = std::min(trace.bases.size(), trace.peaks.size());
    std::vector<int> peaks;
    for (qsizetype i = 0; i < called && qsizetype(peaks.size()) < fit; ++i) {
        // Read as unsigned, so a negative stored peak becomes large and stops the list at the
        // samples bound.
        const int p = quint16(trace.peaks.at(i));
        if (p >= samples || (!peaks.empty() && p < peaks.back()))
            break;
        peaks.push_back(p);
    }
    const int shown = int(peaks.size());
    // Samples in view: half a base's spacing around the shown peaks; without
    // called bases, the start at the usual twelve samples a base.
    double first = 0, last = 0;
    if (shown >= 2) {
        // With peaks 100 to 190 over 10 shown bases, spacing is 10 and the view runs from 95 to
        // 195.
        const double spacing = double(peaks.back() - peaks.front()) / (shown - 1);
        first = peaks.front() - spacing / 2;
        last = peaks.back() + spacing / 2;
    } else if (shown == 1) {
        first = peaks.front() - 6;
        last = peaks.front() + 6;
    } else {
        last = double(fit) * 12;
    }
    first = std::max(0.0, first);
    last = std::min(double(samples - 1), last);
    if (last - first < 1)
        return {};

    const bool named = trace.sampleName && !trace.sampleName->isEmpty();
    const QFont baseFont = previewFont(10, true);
    const QFont nameFont = previewFont(11, false);
    const int top = QFontMetrics(baseFont).height() + 1;
    const int bottom = frame.height() - 2 - (named ? QFontMetrics(nameFont).height() : 0);
    if (bottom - top < 8)
        return {};

    const qsizetype from = qsizetype(std::floor(first));
    const qsizetype to = qsizetype(std::ceil(last));
    // Starting at 1 keeps yScale finite when every sample in range is zero or negative.
    int peak = 1;
    for (const QList<qint16> *c : channel)
        for (qsizetype s = from; s <= to; ++s)
            peak = std::max(peak, int(c->at(s)));

    QImage surface(frame, QImage::Format_RGB32);
    surface.fill(Qt::white);
    QPainter painter(&surface);
    // Maps sample first to x 0 and sample last to the frame's last column.
    const double xScale = double(frame.width() - 1) / (last - first);
    const double yScale = double(bottom - top) / peak;
    const auto xOf = [&](double s) { return int(std::lround((s - first) * xScale)); };
    // Peaks far apart (a damaged file) put many samples on one pixel: each
    // point then stands for the highest of its run, so the line stays short.
    const qsizetype step = std::max<qsizetype>(1, (to - from + 1) / (2 * frame.width()));
    QPolygon line;
    line.reserve((to - from) / step + 2);
    for (int i = 0; i < 4; ++i) {
        line.clear();
        const QList<qint16> &c = *channel[size_t(i)];
        for (qsizetype s = from; s <= to; s += step) {
            int v = 0;
            // v starts at 0, so negative samples sit on the baseline, and the last run stops at
            // sample to.
            for (qsizetype k = s; k < std::min(s + step, to + 1); ++k)
                v = std::max(v, int(c.at(k)));
            line << QPoint(xOf(double(s)), bottom - int(std::lround(v * yScale)));
        }
        painter.setPen(QPen(traceColour(kBases[i]), 1));
        painter.drawPolyline(line);
    }

    painter.setFont(baseFont);
    for (int i = 0; i < shown; ++i) {
        const char b = trace.bases.at(i);
        // Each letter's cell is centred on its peak's x and fills the strip above the lines.
        const QRect cell(xOf(peaks[size_t(i)]) - kTraceBaseWidth / 2, 0, kTraceBaseWidth, top);
        painter.setPen(traceColour(b));
        painter.drawText(cell, Qt::AlignCenter, QString(QLatin1Char(b)));
    }
    if (named) {
        painter.setFont(nameFont);
        painter.setPen(Qt::black);
        const QRect under(1, bottom + 1, frame.width() - 2, frame.height() - bottom - 1);
        const QString name = QFontMetrics(nameFont).elidedText(*trace.sampleName, Qt::ElideRight, under.width());
        painter.drawText(under, Qt::AlignHCenter | Qt::AlignVCenter, name);
    }
    return surface;
}
