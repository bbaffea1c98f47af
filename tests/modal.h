// Acting on a modal dialog from inside a test: the dialog's exec() blocks, so
// the act is queued and runs once the dialog of that type is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

// Runs act on the next modal window of type T; gives up after about 5 s.
template <typename T>
void whenModal(const std::function<void(T *)> &act, int tries = 500)
{
    QTimer::singleShot(10, [act, tries] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()))
            act(w);
        else if (tries > 0)
            whenModal<T>(act, tries - 1);
    });
}
