// Draws previews on a thread of their own, so that a slow or hostile file
// never holds up the window. One preview is drawn at a time (its memory is the
// preview's budget), and a newer request supersedes an older one: the older
// stops at its next read and its result is dropped.
#pragma once

#include "platform/filepreview.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>
#include <thread>

class PreviewLoader : public QObject
{
    Q_OBJECT
public:
    explicit PreviewLoader(QObject *parent = nullptr);
    ~PreviewLoader() override;

    // Draws path for a frame of that size; ready follows unless superseded.
    void request(const QString &path, const QSize &frame);
    // Drops the preview asked for last, if it has not arrived.
    void cancel();
    // True from a request until its preview has arrived or been dropped.
    bool pending() const { return m_pending; }

signals:
    void ready(const FilePreview &preview);
    // The preview asked for has not arrived within a blink: the frame should
    // stop showing the previous file. Quick drawings replace it without a flash.
    void stillDrawing();

private:
    struct Queue;
    void deliver(quint64 generation, const FilePreview &preview);
    std::shared_ptr<Queue> m_queue;
    std::thread m_worker;
    quint64 m_generation = 0;
    bool m_pending = false;
    QTimer *m_blink = nullptr;
};
