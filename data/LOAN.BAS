10 ZTITLE$="Loan Repayment Schedule"
12 ' The monthly payment of a loan and the balance year by year
14 ' Written for the Quorvel Lister sample disk
20 GOTO 1000
25 END
1000 REM ---- ask for the loan ----
1010 CLS
1020 INPUT "Amount borrowed"; P
1030 IF P <= 0 THEN PRINT "Please give an amount above zero." : GOTO 1020
1040 INPUT "Yearly interest rate in percent"; R
1050 INPUT "Number of years"; Y
1060 IF Y < 1 OR Y > 40 THEN PRINT "Between 1 and 40 years, please." : GOTO 1050
1100 REM ---- the monthly payment ----
1110 I = R / 1200 : N = Y * 12
1120 IF I = 0 THEN M = P / N ELSE M = P * I / (1 - (1 + I) ^ (-N))
1130 PRINT : PRINT "Monthly payment:"; TAB(30); : PRINT USING "$$#####.##"; M
1200 REM ---- the balance, year by year ----
1210 B = P : YR = 0 : PAID = 0
1220 WHILE YR < Y
1230 YR = YR + 1
1240 FOR K = 1 TO 12 : B = B * (1 + I) - M : PAID = PAID + M : NEXT K
1250 IF B < 0 THEN B = 0 ' the last payment rounds the balance away
1260 GOSUB 2000
1270 WEND
1280 PRINT : PRINT "Total paid:"; TAB(30); : PRINT USING "$$#####.##"; PAID
1290 PRINT "Interest paid:"; TAB(30); : PRINT USING "$$#####.##"; PAID - P
1300 PRINT : INPUT "Another loan (Y/N)"; A$ : IF A$ = "Y" OR A$ = "y" THEN 1000
1310 GOTO 25
2000 REM ---- one line of the schedule ----
2010 PRINT "End of year"; YR; TAB(20); "balance"; TAB(30); : PRINT USING "$$#####.##"; B : RETURN
