// The embedder; filled by the host work.
