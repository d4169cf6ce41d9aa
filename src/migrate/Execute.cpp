#include "convert/ConvertInfoUnit.h"
#include "migrate/MigrationUnit.h"

namespace tessel {

// Defined with the migration engine: convert may not depend on migrate.
void TConvertInfo::Execute() {
    auto manager = std::make_unique<TMigrationManager>();
    manager->OnFeedback = OnExecutionFeedback;
    manager->Execute(*this);
    if (OnShowErrors) {
        OnShowErrors(*this, manager->Errors());
    }
    if (OnFinish) {
        OnFinish(*this);
    }
}

}  // namespace tessel
