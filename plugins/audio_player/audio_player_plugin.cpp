// The audio player plug-in; filled by the host work.
