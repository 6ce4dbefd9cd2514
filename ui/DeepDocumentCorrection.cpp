#include "ui/DeepDocumentCorrection.h"

#include "imaging/DeepCorrection.h"

#include <atomic>
#include <utility>

namespace velk {

bool CorrectDeepDocument(const TDeepLut& Tables, std::shared_ptr<TBitmap64>& Deep, TBitmap32& Document)
{
    bool Identity = true;
    for (int V = 0; V < DeepLevels && Identity; ++V)
        Identity = Tables.Red[V] == V && Tables.Green[V] == V && Tables.Blue[V] == V;
    if (Identity)
        return false;
    std::shared_ptr<TBitmap64> Target = Deep;
    if (Target.use_count() > 1) {
        Target = std::make_shared<TBitmap64>();
        Target->Assign(*Deep);
    } else {
        // The save that held them has let go: its reads come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    // The document's 8-bit pixels get memory of their own, and are then
    // overwritten with the reduction of the result.
    Document.BitsForOverwrite();
    CorrectDeepPicture(Tables, *Target, Document);
    Deep = std::move(Target);
    Document.Changed();
    return true;
}

} // namespace velk
