#pragma once
// Debug hooks of the room for automation scripts (`call NAME ARGS...`): what QA needs to reach
// that no tap can, such as a gain of level points or a need at a given level.
//
//   call levelPoints 100.5        the saved level points (the room refreshes its level at once)
//   call need Shower 30           a need's gauge now (Food, Shower, Smile, Sleep)
//   call question "Текст"         the dialog with YES and NO over the room
//   call info "Текст"             the dialog with OK
//   call action 3                 the gameplay screen's ChooseAction
//   call graphics                 the graphics switch
//   call touch Eye                a tap on one of Pufkin's body zones
//   call emotion Sad 2            an expression for some seconds (0: until changed)
//   call background "Космом"      apply a background product and show it
namespace pufkin {

void RegisterRoomScriptCalls();

}  // namespace pufkin
