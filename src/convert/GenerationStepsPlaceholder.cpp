// Placeholder bodies for the generation steps until each lands in its own file; delete a line as its
// step is written, and the file when none is left.
#include "convert/ConvertInfoUnit.h"

namespace tessel {

void TConvertInfo::GenerateUDFScripts() {}
void TConvertInfo::GenerateDomainScripts() {}
void TConvertInfo::GenerateTableScripts() {}
void TConvertInfo::GeneratePumpScripts() {}
void TConvertInfo::GenerateIndexScripts() {}
void TConvertInfo::GenerateCheckScripts() {}
void TConvertInfo::GenerateKeyScripts() {}
void TConvertInfo::GenerateGeneratorScripts() {}
void TConvertInfo::GenerateTriggerScripts() {}

}  // namespace tessel
