# Read by cpack before it stages the release. binutils' strip writes the time of its run into a
# PE header unless SOURCE_DATE_EPOCH says otherwise: 0 keeps the header as the link wrote it,
# with no time (--no-insert-timestamp), so that the released exe's header is the built one's.
set(ENV{SOURCE_DATE_EPOCH} 0)
