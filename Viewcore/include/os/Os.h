#pragma once

// Portable primitives shared by the engine and the main program. C-style on purpose: callers
// on both sides use them as plain functions. Results are 0 for success, -1 for failure unless
// a function says otherwise.

#include <cstddef>
#include <cstdint>

struct OsThread;
struct OsMutex;
struct OsSem;
struct OsCond;

struct OsListNode {
    OsListNode* pNext;
    void* pItem;
};

struct OsList {
    int32_t nCount;
    OsListNode* pHead;
};

struct OsListIter {
    OsListNode* pCur;
    OsListNode** ppLink;  // the link that points at pCur
    OsList* pList;
    int32_t nIndex;
};

using OsThreadEntry = void* (*)(void* arg);
using OsListItemFn = void (*)(void* item);

void* OsMalloc(size_t size);
void OsFree(void* p);
char* OsStrncpy(char* dst, const char* src, int len);

OsThread* OsThreadCreate(int stackSize, OsThreadEntry entry, void* arg);
int OsThreadJoin(OsThread* thread);
[[noreturn]] void OsThreadExit();

OsMutex* OsMutexCreate();
void OsMutexDestroy(OsMutex* m);
int OsMutexLock(OsMutex* m);
int OsMutexUnlock(OsMutex* m);

OsSem* OsSemCreate(int initial);
int OsSemDestroy(OsSem* s);
int OsSemPost(OsSem* s);
// 0 when a count was taken, 1 on time-out, -1 on error. ms < 0 waits without limit.
int OsSemTimedWait(OsSem* s, int ms);

OsCond* OsCondCreate();
int OsCondDestroy(OsCond* c);
int OsCondSignal(OsCond* c);
// 0 signalled, 1 time-out, -1 error. The caller holds mutex.
int OsCondTimedWait(OsCond* c, OsMutex* mutex, int ms);

OsList* OsListCreate();
int OsListInsert(OsList* list, void* item, int position);
void* OsListGet(OsList* list, int index);
int OsListRemove(OsList* list, int index);
int OsListCount(OsList* list);
int OsListIsEnd(OsList* list, int index);
void OsListDestroy(OsList* list);
void OsListDestroyWith(OsList* list, OsListItemFn fn);
void* OsListBegin(OsList* list, OsListIter* iter);
void* OsListNext(OsListIter* iter);
void* OsListEraseCurrent(OsListIter* iter);

int OsDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Milliseconds of a monotonic clock (the engine's tick count).
int64_t OsGetTickCount();
// Sleeps the calling thread.
void OsSleepMs(int ms);
