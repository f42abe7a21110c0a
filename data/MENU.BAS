10 ZTITLE$="Sample Disk Menu"
15 ' Lets the user pick one of the sample programs and starts it
20 GOTO 100
25 CHAIN PG$
100 REM ---- the menu ----
110 CLS : LOCATE 3,30 : PRINT "Quorvel Sample Disk"
120 LOCATE 6,25 : PRINT "1 - Multiplication tables"
130 LOCATE 7,25 : PRINT "2 - Loan repayment schedule"
140 LOCATE 8,25 : PRINT "3 - Back to DOS"
150 LOCATE 11,25 : PRINT "Your choice: ";
160 C$ = INKEY$ : IF C$ = "" THEN 160
170 ON VAL(C$) GOTO 200, 210, 220
180 BEEP : GOTO 160 ' anything else is refused
200 PG$ = "TABLES" : GOTO 25
210 PG$ = "LOAN" : GOTO 25
220 CLS : PRINT "Goodbye: the menu ends here, and the next time it starts it shows the same three choices again." : END
