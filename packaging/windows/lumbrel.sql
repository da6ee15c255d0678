-- Run on the package wixl built, after its code page (936) is set: one statement a line; lines
-- that begin with "--" are notes. Every statement must change a row: build_msi.cmake checks.
-- The manual's name, a short name for old systems before the "|".
UPDATE `File` SET `FileName` = 'MANUAL.PDF|使用说明书.pdf' WHERE `File` = 'Manual'
UPDATE `LaunchCondition` SET `Description` = '已安装更新版本的 Lumbrel。A newer version of Lumbrel is already installed.' WHERE `Condition` = 'NOT NEWERFOUND'
