// What a favourites tab hands its pager: the records of one tab (titles, or topics for the
// topics tab), and the pager's interface, told when a deletion changed a tab's list.
#pragma once

#include "kit/core/WeakReference.h"
#include "model/MediaModel.h"
#include "model/SpecialModel.h"

#include <vector>

struct CollectListRecords {
    std::vector<model::MediaModelPtr> medias;
    std::vector<model::SpecialModelPtr> topics;
    bool isEmpty() const { return medias.empty() && topics.empty(); }
};

class CollectListDelegate : public kit::WeaklyReferable {
public:
    virtual ~CollectListDelegate() = default;
    // After a deletion in the tab `cltType`: the records left.
    virtual void collectListCltDataArrayDidChangeWithArray(const CollectListRecords&,
                                                           unsigned /*cltType*/) {}
};
