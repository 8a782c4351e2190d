// Ids of the resources the program's resource script holds and the window loads.
#pragma once

#define QUORBEL_ICON_ID 1
