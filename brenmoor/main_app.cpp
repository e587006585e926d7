// The app root. Until the main shell is built the view shows a placeholder.
