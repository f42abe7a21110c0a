10 A$="xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
20 B$="yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy" 'END OF LINE
30 FOR I=1 TO 2: C$="zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz": PRINT C$ 'SHOW IT
40 NEXT
50 PRINT "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq" 'rrrrrrrrrrrrrrrrrrrrrrrrrrrrr
