#include "convert/NewMigration.h"

namespace tessel {

void ApplyNewMigrationDefaults(TConvertInfo& info) {
    info.UseDialect3 = true;
    info.CharSet = "UTF8";
    info.ExtendedMapping = true;
    info.MigrateAutoNumber = true;
    info.MapMethods = {mmUnderscores};
    info.IBUserName = "SYSDBA";
    // Tables side by side, one per core (a few at most: the target's disk is shared by all of them).
    info.ParallelTables = DefaultParallelTables();
    // Replacing a database the user may have changed is asked for, never assumed.
    info.DeleteExisting = false;
    info.UseExisting = false;
}

}  // namespace tessel
