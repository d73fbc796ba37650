/*
 * Puts a Qt message handler in front of the earlier one and ends the process from inside it when a
 * message carries the lost-display text. The constructor stores the callback before installing the
 * handler, and the destructor restores the earlier handler before deleting the callback, because
 * the handler reads both globals on each message.
 */
#include "shell/DisplayLoss.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
QtMessageHandler g_previous = nullptr;
std::function<void()>* g_onLoss = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previous)
        g_previous(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
    if (!g_onLoss || !DisplayLossWatch::isDisplayLost(qPrintable(text)))
        return;
    // Qt calls exit() as soon as this returns.
    const bool onMainThread = QCoreApplication::instance() &&
                              QThread::currentThread() == QCoreApplication::instance()->thread();
    if (onMainThread && *g_onLoss)
        (*g_onLoss)();
    std::fprintf(stderr, "velmora: the display is gone; ending\n");
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(onMainThread ? 0 : 1);
}
} // namespace

DisplayLossWatch::DisplayLossWatch(std::function<void()> onLoss) {
    g_onLoss = new std::function<void()>(std::move(onLoss));
    g_previous = qInstallMessageHandler(handleMessage);
}

DisplayLossWatch::~DisplayLossWatch() {
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    delete g_onLoss;
    g_onLoss = nullptr;
}

bool DisplayLossWatch::isDisplayLost(const char* message) {
    // Compares just the first 24 characters, the length of the literal, so details after them
    // don't matter; null gives false.
    return message && std::strncmp(message, "The X11 connection broke", 24) == 0;
}
