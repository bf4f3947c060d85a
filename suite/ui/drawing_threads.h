#pragma once
// Qt fills a large area (a window's background, a chart's) on the threads of its global pool and
// waits until they have. Under a memory limit a thread's stack is address space too: a pool
// thread that cannot start leaves that wait without end, and the pool counts it as running for
// ever, so that ending the application, which waits for the pool's threads, never ends either.
#include <QApplication>
#include <memory>

namespace dorka::suite {

// Starts the pool's threads, with small stacks, and keeps them, once per process, before
// anything is drawn. False when they cannot all be had: memory has run out and nothing may be
// drawn; `owned`, the application the caller created for its drawing (null for the host's), is
// then let go without being ended, left to the end of the process. Once failed, it fails at
// once every time after.
bool startDrawingThreads(std::unique_ptr<QApplication>& owned);

// Whether startDrawingThreads() has failed in this process.
bool drawingThreadsFailed();

}  // namespace dorka::suite
