// The app library's entry routine; filled by the host and start-up work.
extern "C" int brenmoor_app_placeholder();
extern "C" int brenmoor_app_placeholder() { return 0; }
