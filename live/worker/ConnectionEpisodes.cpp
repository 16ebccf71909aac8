/*
 * A mutex-guarded set holds the lost cameras; Lost and Back report whether their insert or erase
 * changed it, and Forget drops Back's result.
 */
#include "live/worker/ConnectionEpisodes.h"

namespace live {

bool CConnectionEpisodes::Lost(int id) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Lost.insert(id).second;
}

bool CConnectionEpisodes::Back(int id) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Lost.erase(id) != 0;
}

void CConnectionEpisodes::Forget(int id) {
    Back(id);
}

}  // namespace live
