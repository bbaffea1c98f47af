/*
 * Draws file previews on one worker thread and keeps only the newest request. request and cancel
 * both raise a shared generation counter; the worker skips or abandons any job whose generation is
 * no longer the latest, and deliver, back on the owner's thread, emits ready only for the current
 * generation. A single-shot 60 ms timer started with each request emits stillDrawing when a
 * drawing takes longer than that.
 */
#include "forms/previewloader.h"

#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

struct PreviewLoader::Queue {
    struct Job {
        quint64 generation = 0;
        QString path;
        QSize frame;
    };
    std::mutex mutex;
    std::condition_variable wake;
    // A request made while the worker is busy overwrites any job still waiting, so at most one
    // waits.
    std::optional<Job> next;  // only the newest request waits
    std::atomic<quint64> latest{0};
    bool stop = false;
};

PreviewLoader::PreviewLoader(QObject *parent) : QObject(parent), m_queue(std::make_shared<Queue>())
{
    preparePictureDecoding();  // on this thread, before any drawing runs
    m_blink = new QTimer(this);
    m_blink->setSingleShot(true);
    m_blink->setInterval(60);
    connect(m_blink, &QTimer::timeout, this, &PreviewLoader::stillDrawing);
    m_worker = std::thread([queue = m_queue, this] {
        for (;;) {
            Queue::Job job;
            {
                std::unique_lock lock(queue->mutex);
                queue->wake.wait(lock, [&] { return queue->stop || queue->next; });
                if (queue->stop)
                    return;
                job = std::move(*queue->next);
                queue->next.reset();
            }
            const quint64 generation = job.generation;
            // The same test is handed to drawFilePreview so a long drawing can stop as soon as a
            // newer request or a cancel arrives.
            const auto superseded = [&queue, generation] { return queue->latest.load() != generation; };
            if (superseded())
                continue;
            const FilePreview preview = drawFilePreview(job.path, job.frame, superseded);
            if (superseded())
                continue;
            // Dropped by Qt if the loader is gone before the window's thread gets to it.
            QMetaObject::invokeMethod(
                this, [this, generation, preview] { deliver(generation, preview); }, Qt::QueuedConnection);
        }
    });
}

PreviewLoader::~PreviewLoader()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stop = true;
        m_queue->latest.fetch_add(1);  // a running decode stops at its next read
    }
    m_queue->wake.notify_all();
    // The worker calls deliver through this object, so it is joined before the members go.
    m_worker.join();
}

void PreviewLoader::request(const QString &path, const QSize &frame)
{
    m_pending = true;
    m_blink->start();
    {
        std::lock_guard lock(m_queue->mutex);
        // The job carries the new latest value: with latest at 4, the job and m_generation become
        // 5 and any older job counts as superseded.
        m_generation = m_queue->latest.fetch_add(1) + 1;
        m_queue->next = Queue::Job{m_generation, path, frame};
    }
    m_queue->wake.notify_one();
}

void PreviewLoader::cancel()
{
    m_pending = false;
    m_blink->stop();
    std::lock_guard lock(m_queue->mutex);
    // Raising the counter supersedes a drawing in progress, and dropping next leaves nothing
    // waiting; a result already queued fails the check in deliver.
    m_generation = m_queue->latest.fetch_add(1) + 1;
    m_queue->next.reset();
}

void PreviewLoader::deliver(quint64 generation, const FilePreview &preview)
{
    // A result from an older request or from before a cancel is dropped without touching the
    // pending state.
    if (generation != m_generation)
        return;
    m_pending = false;
    m_blink->stop();
    emit ready(preview);
}
