// The full-screen screens and the small scenes around the story, as the game
// application owns them.
#pragma once

#include "screens/extra_gallery.h"
#include "screens/extra_screen.h"
#include "screens/save_load_screen.h"
#include "screens/system_screen.h"
#include "screens/training_command_window.h"
#include "screens/title_screen.h"
#include "screens/wait_scene.h"
