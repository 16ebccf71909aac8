/*
 * Tests the camera manager singleton: ids for both ways of adding a camera, refusal of duplicates,
 * lookup and deletion by id, and that DeleteInstance leaves an empty manager for the next
 * GetInstance. It also checks that SetMaxFileSec reaches cameras already held and ones added
 * later.
 */
#include <gtest/gtest.h>

#include "Viewcore.h"

namespace {

TEST(CameraManager, IdsRegistryAndLifetime) {
    CIpCameraManager::DeleteInstance();  // nothing to delete: no effect
    CIpCameraManager* m = CIpCameraManager::GetInstance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CIpCameraManager::GetInstance(), m);
    // An id of -1 lets the manager choose one, handed out here as 0 and then 1.
    CIpCamera* a = m->AddIpCamera(-1, "A", "10.0.0.1", false);
    CIpCamera* b = m->AddIpCamera(-1, "B", "10.0.0.2", false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetCameraId(), 0);
    EXPECT_EQ(b->GetCameraId(), 1);
    // An id already held gets nullptr, and camera B stays in place.
    EXPECT_EQ(m->AddIpCamera(1, "dup", "x", false), nullptr);
    CIpCamera* c = m->FirstLoadAddIpCamera(-1, "C", "x", 0, false);
    EXPECT_EQ(c, nullptr);  // its own counter starts at 0, which is taken
    CIpCamera* d = m->FirstLoadAddIpCamera(7, "D", "10.0.0.7", 0, true);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsP2P());
    EXPECT_EQ(d->GetIpAddr(), "10.0.0.7");
    EXPECT_EQ(m->GetCameraIds(), (std::vector<int>{0, 1, 7}));
    EXPECT_EQ(m->GetIpCamera(1), b);
    EXPECT_EQ(m->GetIpCamera(42), nullptr);
    EXPECT_EQ(m->DelIpCamera(1), 0);
    // Deleting the same id again finds nothing and returns -1.
    EXPECT_EQ(m->DelIpCamera(1), -1);
    EXPECT_EQ(m->SendVideoCond(), 0);
    EXPECT_EQ(m->SetSmoothStream(1), 0);
    CIpCameraManager::DeleteInstance();
    // After DeleteInstance, the next GetInstance builds a new manager that holds no cameras.
    CIpCameraManager* fresh = CIpCameraManager::GetInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->GetCameraIds().empty());
    CIpCameraManager::DeleteInstance();
}

TEST(CameraManager, RecordFileLengthReachesEveryCameraHeldAndAddedLater) {
    CIpCameraManager* m = CIpCameraManager::GetInstance();
    ASSERT_NE(m, nullptr);
    CIpCamera* placed = m->AddIpCamera(1, "Placed", "10.0.0.1", false);
    CIpCamera* offGrid = m->FirstLoadAddIpCamera(2, "Schedule only", "10.0.0.2", 0, false);
    ASSERT_TRUE(placed && offGrid);
    m->SetMaxFileSec(600);
    // The length reaches each camera's own atomic field, whichever way the camera was added.
    EXPECT_EQ(600, placed->m_nMaxFileSec.load());
    EXPECT_EQ(600, offGrid->m_nMaxFileSec.load());
    CIpCamera* later = m->FirstLoadAddIpCamera(3, "Later", "10.0.0.3", 0, false);
    ASSERT_NE(later, nullptr);
    // A camera added after the call gets the stored length as well.
    EXPECT_EQ(600, later->m_nMaxFileSec.load());
    m->SetMaxFileSec(0);  // not a length: ignored
    EXPECT_EQ(600, later->m_nMaxFileSec.load());
    CIpCameraManager::DeleteInstance();
}

}  // namespace
