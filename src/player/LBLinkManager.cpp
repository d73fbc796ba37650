// The casting glue's shared instance.
#include "player/LBLinkManager.h"

LBLinkManager& LBLinkManager::manager() {
    static LBLinkManager instance;
    return instance;
}

void LBLinkManager::changeLinkPlayUrl(const QString& /*url*/) {}
