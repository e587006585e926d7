#pragma once
// Colours of the app, in one place. Filled by the screens' issues.
