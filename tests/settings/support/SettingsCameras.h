#pragma once
// Cameras and groups in the settings database of a test's private program folder.

#include <cstdio>
#include <cstring>
#include <string>

#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "tests/fixtures/TestCameras.h"

// The first group (the schema delivers "Default Group"); the schedule dialogs select their first
// camera there.
inline int FirstGroup() {
    GroupRecord* groups = nullptr;
    int n = 0;
    if (DbGetGroups(&groups, &n) != 0 || n == 0)
        return -1;
    const int id = groups[0].id;
    delete[] groups;
    return id;
}

// A new group; its id.
inline int TestGroup(const char* name) {
    int id = 0;
    if (DbInsertGroup(name, &id) != 0)
        return -1;
    return id;
}

// An RTSP camera in the group, online, with the URL as its live and record profile.
inline int TestCamera(int groupId, const char* name, const std::string& url = "rtsp://127.0.0.1:9/none") {
    return ztx::test::AddTestCamera({.name = name, .group = groupId, .url = url, .webPorts = true});
}

// Id of the template (type, tindex) saved with one slot in use.
inline int TestTemplate(int type, int tindex, int h1, int m1, int s1, int h2, int m2, int s2) {
    TemplateRecord t{};
    t.type = type;
    t.tindex = tindex;
    t.slot[0] = TemplateSlot{1, h1, h2, m1, m2, s1, s2};
    int found = 0;
    TemplateRecord probe = t;
    DbGetTemplateId(&probe, &found);
    if (DbSaveTemplate(&t, found ? 0 : 1) != 0)
        return -1;
    DbGetTemplateId(&t, &found);
    return t.id;
}
