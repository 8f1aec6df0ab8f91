// Filled in as the behaviour is built.
