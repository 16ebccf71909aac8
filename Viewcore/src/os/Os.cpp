// Lines are cut to their field sizes on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include "os/Os.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

struct OsThread {
    pthread_t handle;
    uint32_t id;
};

struct OsMutex {
    // The mutex is recursive, so a thread that already holds an OsMutex can lock it again.
    std::recursive_mutex m;
};

struct OsSem {
    std::mutex m;
    std::condition_variable cv;
    // Counts posts not yet consumed by a wait. It is read and changed only while m is held.
    int64_t count = 0;
};

struct OsCond {
    OsMutex* pMutex;
    OsSem* pSem;
};

void* OsMalloc(size_t size) {
    // calloc returns zeroed memory, and OsListCreate relies on that for an empty list. A size of 0
    // is raised to 1 so that success still gives a pointer that is not null.
    return std::calloc(1, size == 0 ? 1 : size);
}

void OsFree(void* p) {
    std::free(p);
}

char* OsStrncpy(char* dst, const char* src, int len) {
    if (dst == nullptr || src == nullptr || len < 1) {
        return dst;
    }
    // strncpy leaves no terminator when src fills len bytes, so the last byte is always set to
    // zero. With len 1 the result is an empty string.
    std::strncpy(dst, src, static_cast<size_t>(len));
    dst[len - 1] = '\0';
    return dst;
}

namespace {
struct ThreadStart {
    OsThreadEntry entry;
    void* arg;
};

void* ThreadTrampoline(void* p) {
    // The start block is copied and freed before the entry runs, so it is released even if the
    // entry never returns.
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    return start.entry(start.arg);
}
}  // namespace

OsThread* OsThreadCreate(int /*stackSize*/, OsThreadEntry entry, void* arg) {
    if (entry == nullptr) {
        return nullptr;
    }
    auto* t = static_cast<OsThread*>(OsMalloc(sizeof(OsThread)));
    if (t == nullptr) {
        return nullptr;
    }
    auto* start = new (std::nothrow) ThreadStart{entry, arg};
    // If pthread_create fails, the start block and the handle are freed here, because the
    // trampoline will never run to free them.
    if (start == nullptr || pthread_create(&t->handle, nullptr, ThreadTrampoline, start) != 0) {
        delete start;
        OsFree(t);
        return nullptr;
    }
    static std::atomic<uint32_t> nextId{1};
    t->id = nextId++;
    return t;
}

int OsThreadJoin(OsThread* thread) {
    if (thread == nullptr) {
        return -1;
    }
    // The OsThread handle is not freed here.
    return pthread_join(thread->handle, nullptr) == 0 ? 0 : -1;
}

void OsThreadExit() {
    pthread_exit(nullptr);
}

OsMutex* OsMutexCreate() {
    return new (std::nothrow) OsMutex;
}

void OsMutexDestroy(OsMutex* m) {
    delete m;
}

int OsMutexLock(OsMutex* m) {
    if (m == nullptr) {
        return -1;
    }
    m->m.lock();
    return 0;
}

int OsMutexUnlock(OsMutex* m) {
    if (m == nullptr) {
        return -1;
    }
    m->m.unlock();
    return 0;
}

OsSem* OsSemCreate(int initial) {
    auto* s = new (std::nothrow) OsSem;
    if (s != nullptr) {
        s->count = initial < 0 ? 0 : initial;
    }
    return s;
}

int OsSemDestroy(OsSem* s) {
    delete s;
    return 0;
}

int OsSemPost(OsSem* s) {
    if (s == nullptr) {
        return -1;
    }
    {
        std::lock_guard lock(s->m);
        // The count stops at 2147483647 so that it cannot overflow.
        if (s->count < 2147483647) {
            ++s->count;
        }
    }
    // The notify comes after the lock is released, so the woken waiter does not block at once on
    // the mutex.
    s->cv.notify_one();
    return 0;
}

int OsSemTimedWait(OsSem* s, int ms) {
    if (s == nullptr) {
        return -1;
    }
    std::unique_lock lock(s->m);
    // A negative ms waits with no limit. For 0 or more, the result is 0 when a post was taken and
    // 1 on timeout. The predicate guards against spurious wakeups, and with ms 0 it checks once.
    if (ms < 0) {
        s->cv.wait(lock, [s] { return s->count > 0; });
    } else if (!s->cv.wait_for(lock, std::chrono::milliseconds(ms), [s] { return s->count > 0; })) {
        return 1;
    }
    --s->count;
    return 0;
}

OsCond* OsCondCreate() {
    auto* c = new (std::nothrow) OsCond{OsMutexCreate(), OsSemCreate(0)};
    // OsCondDestroy accepts a half-built condition, because deleting a null part does nothing.
    if (c != nullptr && (c->pMutex == nullptr || c->pSem == nullptr)) {
        OsCondDestroy(c);
        return nullptr;
    }
    return c;
}

int OsCondDestroy(OsCond* c) {
    if (c != nullptr) {
        OsSemDestroy(c->pSem);
        OsMutexDestroy(c->pMutex);
        delete c;
    }
    return 0;
}

int OsCondSignal(OsCond* c) {
    if (c == nullptr) {
        return -1;
    }
    // A signal is kept as a semaphore post. A signal sent with no waiter therefore lets the next
    // wait return at once, and each signal releases at most one wait.
    return OsSemPost(c->pSem);
}

int OsCondTimedWait(OsCond* c, OsMutex* mutex, int ms) {
    // The unlock releases one level of the recursive mutex, so other threads can get in only if
    // the caller holds it exactly once. The mutex is locked again before returning, whether the
    // wait succeeded or timed out.
    if (c == nullptr || OsMutexUnlock(mutex) != 0) {
        return -1;
    }
    const int r = OsSemTimedWait(c->pSem, ms);
    if (OsMutexLock(mutex) != 0) {
        return -1;
    }
    return r;
}

OsList* OsListCreate() {
    return static_cast<OsList*>(OsMalloc(sizeof(OsList)));
}

int OsListInsert(OsList* list, void* item, int position) {
    if (list == nullptr) {
        return -1;
    }
    auto* node = static_cast<OsListNode*>(OsMalloc(sizeof(OsListNode)));
    if (node == nullptr) {
        return -1;
    }
    node->pItem = item;
    // A position that is negative or past the end appends. For example, with 3 items, position 7
    // becomes 3, and the call returns 4.
    if (position < 0 || position > list->nCount) {
        position = list->nCount;
    }
    // Walking a pointer to the link means insertion at the head needs no special case.
    OsListNode** link = &list->pHead;
    for (int i = 0; i < position; ++i) {
        link = &(*link)->pNext;
    }
    node->pNext = *link;
    *link = node;
    return ++list->nCount;
}

void* OsListGet(OsList* list, int index) {
    if (list == nullptr || index < 0 || index >= list->nCount) {
        return nullptr;
    }
    OsListNode* n = list->pHead;
    for (int i = 0; i < index; ++i) {
        n = n->pNext;
    }
    return n->pItem;
}

int OsListRemove(OsList* list, int index) {
    if (list == nullptr || index < 0 || index >= list->nCount) {
        return -1;
    }
    OsListNode** link = &list->pHead;
    for (int i = 0; i < index; ++i) {
        link = &(*link)->pNext;
    }
    OsListNode* n = *link;
    *link = n->pNext;
    OsFree(n);
    // Only the node is freed; the item it held stays with the caller.
    return --list->nCount;
}

int OsListCount(OsList* list) {
    return list == nullptr ? -1 : list->nCount;
}

int OsListIsEnd(OsList* list, int index) {
    if (list == nullptr) {
        return -1;
    }
    // Returns 1 once the index reaches the count, so it serves as the loop end test for index
    // walks.
    return index >= list->nCount ? 1 : 0;
}

void OsListDestroyWith(OsList* list, OsListItemFn fn) {
    if (list == nullptr) {
        return;
    }
    while (list->pHead != nullptr) {
        OsListNode* n = list->pHead;
        list->pHead = n->pNext;
        if (fn != nullptr) {
            // Each item goes to fn before its node is freed. A null fn leaves the items untouched.
            fn(n->pItem);
        }
        OsFree(n);
    }
    OsFree(list);
}

void OsListDestroy(OsList* list) {
    // The items are released with OsFree, so they must come from OsMalloc.
    OsListDestroyWith(list, OsFree);
}

void* OsListBegin(OsList* list, OsListIter* iter) {
    if (iter == nullptr) {
        return nullptr;
    }
    iter->pList = list;
    iter->nIndex = 0;
    // ppLink always holds the link that points at pCur, so EraseCurrent can unlink a node without
    // a back pointer.
    iter->ppLink = list != nullptr ? &list->pHead : nullptr;
    iter->pCur = list != nullptr ? list->pHead : nullptr;
    return iter->pCur != nullptr ? iter->pCur->pItem : nullptr;
}

void* OsListNext(OsListIter* iter) {
    if (iter == nullptr || iter->pCur == nullptr) {
        return nullptr;
    }
    iter->ppLink = &iter->pCur->pNext;
    iter->pCur = iter->pCur->pNext;
    ++iter->nIndex;
    return iter->pCur != nullptr ? iter->pCur->pItem : nullptr;
}

void* OsListEraseCurrent(OsListIter* iter) {
    if (iter == nullptr || iter->pCur == nullptr) {
        return nullptr;
    }
    OsListNode* n = iter->pCur;
    *iter->ppLink = n->pNext;
    iter->pCur = n->pNext;
    OsFree(n);
    --iter->pList->nCount;
    return iter->pCur != nullptr ? iter->pCur->pItem : nullptr;
}

int OsDebugPrint(const char* format, ...) {
    char when[20];
    const std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    // The "YYYY-MM-DD HH:MM:SS" timestamp is 19 characters, which with its terminator exactly
    // fills the 20-byte buffer.
    std::snprintf(when, sizeof when, "%4d-%02d-%02d %02d:%02d:%02d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                  tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    char msg[1600];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    char line[1600];
    // The line buffer is the same size as msg, so a message near 1599 bytes loses its tail and the
    // separator.
    std::snprintf(line, sizeof line,
                  "Ostrilane PRINT %s  %s=================================================\n", when, msg);
    std::fputs(line, stderr);
    return 0;
}

int64_t OsGetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 5 s plus 250000000 ns gives 5250 ms.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void OsSleepMs(int ms) {
    // A delay of zero or less returns at once.
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
