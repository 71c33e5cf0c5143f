#pragma once
// Script hooks of the doll scene and the 3D games.
namespace pufkin {
void RegisterPlayScriptCalls();
}
