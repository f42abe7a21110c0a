10 PRINT "A:B": PRINT 2
20 A$="IT'S" 'note
30 PRINT "OPEN:
40 X=1:Y=2:
