// The URL launcher plug-in; filled by the host work.
