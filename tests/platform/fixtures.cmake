# Shared-library fixtures and the suites that need them.
