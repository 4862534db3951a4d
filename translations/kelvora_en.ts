<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CaptureActions</name>
    <message>
        <source>保存接收区(&amp;V)…</source>
        <translation>Sa&amp;ve receive area…</translation>
    </message>
    <message>
        <source>记录到文件(&amp;G)…</source>
        <translation>Lo&amp;g to file…</translation>
    </message>
    <message>
        <source>保存接收区</source>
        <translation>Save receive area</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>正在保存接收区…</source>
        <translation>Saving the receive area…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Saving failed: %1</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>原始数据 (*.bin)</source>
        <translation>Raw data (*.bin)</translation>
    </message>
    <message>
        <source>日志文本 (*.log)</source>
        <translation>Text log (*.log)</translation>
    </message>
    <message>
        <source>无法记录到 %1：%2（%3）</source>
        <translation>Cannot log to %1: %2 (%3)</translation>
    </message>
    <message>
        <source> - 记录中: </source>
        <translation> - logging: </translation>
    </message>
    <message>
        <source>记录已停止：%1。已写入 %2 字节到 %3。</source>
        <translation>Logging stopped: %1. %2 bytes were written to %3.</translation>
    </message>
</context>
<context>
    <name>CaptureFile</name>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>the disk quota is exceeded</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>no permission to write</translation>
    </message>
    <message>
        <source>文件系统只读</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>this is a folder</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>路径中有一段不是文件夹</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>文件太大</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>磁盘读写出错</source>
        <translation>disk input/output error</translation>
    </message>
    <message>
        <source>符号链接层数过多</source>
        <translation>too many levels of symbolic links</translation>
    </message>
    <message>
        <source>写入出错</source>
        <translation>write error</translation>
    </message>
    <message>
        <source>这不是一个普通文件</source>
        <translation>this is not a regular file</translation>
    </message>
    <message>
        <source>无法在此处创建文件</source>
        <translation>a file cannot be created here</translation>
    </message>
    <message>
        <source>这是他人在公共文件夹中放置的符号链接</source>
        <translation>this is a symbolic link someone else put in a shared folder</translation>
    </message>
    <message>
        <source>没有文件名</source>
        <translation>no file name</translation>
    </message>
    <message>
        <source>文件名无法用系统的编码表示</source>
        <translation>the file name cannot be written in the system&apos;s encoding</translation>
    </message>
</context>
<context>
    <name>CaptureRecorder</name>
    <message>
        <source>磁盘写入跟不上接收的数据</source>
        <translation>the disk cannot keep up with the data received</translation>
    </message>
</context>
<context>
    <name>CaptureWriter</name>
    <message>
        <source>文件已被删除或移走</source>
        <translation>the file was deleted or moved</translation>
    </message>
</context>
<context>
    <name>CommMessages</name>
    <message>
        <source>串口参数无效！</source>
        <translation>Invalid port settings!</translation>
    </message>
    <message>
        <source>串口未打开！</source>
        <translation>The port is not open!</translation>
    </message>
    <message>
        <source>发送缓冲区已满！</source>
        <translation>The send buffer is full!</translation>
    </message>
    <message>
        <source>其它错误</source>
        <translation>Other error</translation>
    </message>
    <message>
        <source>串口不存在！</source>
        <translation>The port does not exist!</translation>
    </message>
    <message>
        <source>串口已打开！</source>
        <translation>The port is already open!</translation>
    </message>
</context>
<context>
    <name>FileSendTexts</name>
    <message>
        <source>已发送 %1 字节，共 %2 字节。</source>
        <translation>%1 of %2 bytes sent.</translation>
    </message>
    <message>
        <source>已取消发送文件：%1</source>
        <translation>File send cancelled: %1</translation>
    </message>
    <message>
        <source>串口已关闭，文件发送中止：%1</source>
        <translation>The port was closed, file send stopped: %1</translation>
    </message>
    <message>
        <source>串口已断开，文件发送中止：%1</source>
        <translation>The port was lost, file send stopped: %1</translation>
    </message>
    <message>
        <source>读取文件失败（%1），文件发送中止：%2</source>
        <translation>Reading the file failed (%1), file send stopped: %2</translation>
    </message>
    <message>
        <source>写入串口失败（%1），文件发送中止：%2</source>
        <translation>Writing to the port failed (%1), file send stopped: %2</translation>
    </message>
    <message>
        <source>已发送 %1 / %2</source>
        <translation>%1 / %2 sent</translation>
    </message>
    <message>
        <source>，%1/s</source>
        <translation>, %1/s</translation>
    </message>
    <message>
        <source>，剩余约 %1 秒</source>
        <translation>, about %1 s left</translation>
    </message>
</context>
<context>
    <name>FileSender</name>
    <message>
        <source>正在发送另一个文件</source>
        <translation>another file is being sent</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>the port is not open</translation>
    </message>
    <message>
        <source>文件在发送中变短：已发送 %1 字节，原为 %2 字节。</source>
        <translation>The file shrank while being sent: %1 bytes sent, it had %2.</translation>
    </message>
    <message>
        <source>文件在发送中变长：已发送开始时的 %1 字节，之后增加的内容未发送。</source>
        <translation>The file grew while being sent: the %1 bytes it had at the start were sent, what was added was not.</translation>
    </message>
</context>
<context>
    <name>HexLayoutActions</name>
    <message>
        <source>十六进制样式(&amp;L)</source>
        <translation>Hex &amp;layout</translation>
    </message>
    <message>
        <source>连续(&amp;C)</source>
        <translation>&amp;Continuous</translation>
    </message>
    <message>
        <source>带偏移和字符(&amp;D)</source>
        <translation>&amp;Dump with offsets and characters</translation>
    </message>
    <message>
        <source>复制十六进制(&amp;B)</source>
        <translation>Copy as he&amp;x bytes</translation>
    </message>
    <message>
        <source>复制字符(&amp;Y)</source>
        <translation>Cop&amp;y characters</translation>
    </message>
    <message>
        <source>每行 %1 字节</source>
        <translation>%1 bytes a row</translation>
    </message>
</context>
<context>
    <name>HighlightActions</name>
    <message>
        <source>高亮规则(&amp;H)…</source>
        <translation>&amp;Highlight rules…</translation>
    </message>
</context>
<context>
    <name>HighlightWindow</name>
    <message>
        <source>添加(&amp;A)</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>删除(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>Kelvora 高亮规则</source>
        <translation>Kelvora highlight rules</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
</context>
<context>
    <name>LampText</name>
    <message>
        <source>高</source>
        <translation>high</translation>
    </message>
    <message>
        <source>低</source>
        <translation>low</translation>
    </message>
    <message>
        <source>端口未打开</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>端口未打开
参数：%1%2</source>
        <translation>Port not open
Settings: %1%2</translation>
    </message>
    <message>
        <source>端口：COM%1（%2）
参数：%3%4
已打开：%5
已接收：%6 字节
已发送：%7 字节
接收速率：%8 字节/秒</source>
        <translation>Port: COM%1 (%2)
Settings: %3%4
Open for: %5
Received: %6 bytes
Sent: %7 bytes
Receive rate: %8 bytes/s</translation>
    </message>
    <message>
        <source>等待 COM%1 重新连接…</source>
        <translation>Waiting for COM%1 to come back…</translation>
    </message>
    <message>
        <source>CTS：%1&#x3000;DSR：%2&#x3000;DCD：%3&#x3000;RI：%4</source>
        <translation>CTS: %1  DSR: %2  DCD: %3  RI: %4</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Kelvora 选项</source>
        <translation>Kelvora options</translation>
    </message>
    <message>
        <source>窗口可以缩放</source>
        <translation>The window can be resized</translation>
    </message>
    <message>
        <source>显示滚动条</source>
        <translation>Show a scroll bar</translation>
    </message>
    <message>
        <source>打开端口时使用列表中的设置</source>
        <translation>Use the lists’ settings when a port opens</translation>
    </message>
    <message>
        <source>启动时恢复上次的端口和设置</source>
        <translation>Restore the last port and settings at start-up</translation>
    </message>
    <message>
        <source>回车发送</source>
        <translation>Enter sends</translation>
    </message>
    <message>
        <source>设置文件：</source>
        <translation>Settings file:</translation>
    </message>
    <message>
        <source>打开所在文件夹(&amp;F)</source>
        <translation>Open its &amp;folder</translation>
    </message>
</context>
<context>
    <name>PlotActions</name>
    <message>
        <source>波形图(&amp;W)…</source>
        <translation>Plot (&amp;W)…</translation>
    </message>
</context>
<context>
    <name>PlotFormatDialog</name>
    <message>
        <source>数据格式</source>
        <translation>Data format</translation>
    </message>
    <message>
        <source>文本行</source>
        <translation>Text lines</translation>
    </message>
    <message>
        <source>二进制帧</source>
        <translation>Binary frames</translation>
    </message>
    <message>
        <source>例如 AA 55，可空</source>
        <translation>e.g. AA 55, may be empty</translation>
    </message>
    <message>
        <source>例如 00 00 80 7F，可空</source>
        <translation>e.g. 00 00 80 7F, may be empty</translation>
    </message>
    <message>
        <source>样本序号</source>
        <translation>Sample number</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>帧头</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>通道数</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>帧尾</source>
        <translation>Tail</translation>
    </message>
    <message>
        <source>横轴</source>
        <translation>X axis</translation>
    </message>
    <message>
        <source>跨度（样本或秒）</source>
        <translation>Span (samples or seconds)</translation>
    </message>
    <message>
        <source>最多保留样本</source>
        <translation>Samples kept at most</translation>
    </message>
    <message>
        <source>帧头和帧尾须是十六进制字节，如 AA 55</source>
        <translation>The header and tail must be hex bytes, such as AA 55</translation>
    </message>
</context>
<context>
    <name>PlotView</name>
    <message>
        <source>样本 %1    跳过的行 %2    超长的行 %3    丢失字节 %4</source>
        <translation>Samples %1    lines skipped %2    lines too long %3    bytes lost %4</translation>
    </message>
    <message>
        <source>    未显示的通道 %1%2: %3%4</source>
        <translation>    channels not shown %1%2: %3%4</translation>
    </message>
</context>
<context>
    <name>PlotWindow</name>
    <message>
        <source>这是一个文件夹</source>
        <translation>this is a folder</translation>
    </message>
    <message>
        <source>这不是一个普通文件</source>
        <translation>this is not a regular file</translation>
    </message>
    <message>
        <source>Kelvora 波形图</source>
        <translation>Kelvora plot</translation>
    </message>
    <message>
        <source>数据格式(&amp;F)…</source>
        <translation>Data &amp;format…</translation>
    </message>
    <message>
        <source>无法导出数据：%1</source>
        <translation>Cannot export the data: %1</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>导出数据(&amp;E)…</source>
        <translation>&amp;Export data…</translation>
    </message>
    <message>
        <source>保存图片(&amp;S)…</source>
        <translation>&amp;Save picture…</translation>
    </message>
    <message>
        <source>清空(&amp;C)</source>
        <translation>&amp;Clear</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>无法保存图片：%1</source>
        <translation>Cannot save the picture: %1</translation>
    </message>
    <message>
        <source>上一次导出尚未完成</source>
        <translation>the last export has not finished yet</translation>
    </message>
</context>
<context>
    <name>PortHandlers</name>
    <message>
        <source>关闭端口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>打开端口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>串口已断开！</source>
        <translation>The port was lost!</translation>
    </message>
</context>
<context>
    <name>PortKind</name>
    <message>
        <source>（原始 TCP：串口参数不生效）</source>
        <translation> (raw TCP: serial settings do not apply)</translation>
    </message>
    <message>
        <source>原始 TCP 端口（tcp://）不传送控制线和中断；要控制它们请用 rfc2217://</source>
        <translation>A raw TCP port (tcp://) carries no control lines and no break; use rfc2217:// to control them</translation>
    </message>
</context>
<context>
    <name>PortListToolTips</name>
    <message>
        <source>无设备</source>
        <translation>no device</translation>
    </message>
</context>
<context>
    <name>PortMenu</name>
    <message>
        <source>发送中断(&amp;B)</source>
        <translation>Send &amp;break</translation>
    </message>
    <message>
        <source>断开后自动重连(&amp;A)</source>
        <translation>&amp;Auto-reconnect when lost</translation>
    </message>
    <message>
        <source>端口未打开</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>此设备没有调制解调器控制线（%1）</source>
        <translation>This device has no modem control lines (%1)</translation>
    </message>
</context>
<context>
    <name>QuickSendActions</name>
    <message>
        <source>无(&amp;N)</source>
        <translation>&amp;None</translation>
    </message>
    <message>
        <source>累加和 8 位(&amp;S)</source>
        <translation>8-bit &amp;sum</translation>
    </message>
    <message>
        <source>异或(&amp;X)</source>
        <translation>&amp;XOR</translation>
    </message>
    <message>
        <source>追加校验(&amp;K)</source>
        <translation>Append chec&amp;ksum</translation>
    </message>
    <message>
        <source>快捷发送(&amp;Q)…</source>
        <translation>&amp;Quick send…</translation>
    </message>
    <message>
        <source>下次发送：%1</source>
        <translation>Next send: %1</translation>
    </message>
    <message>
        <source>没有勾选要按顺序发送的条目。</source>
        <translation>No entry is ticked for sending in order.</translation>
    </message>
    <message>
        <source>“%1”的十六进制内容无法完整解析，未发送。</source>
        <translation>The hex contents of &quot;%1&quot; cannot be read in full; not sent.</translation>
    </message>
    <message>
        <source>按顺序发送已结束：端口已关闭。本轮已发送 %1 / %2 条，已完成 %3 轮。</source>
        <translation>Sending in order ended: the port was closed. %1 / %2 entries sent in this round, %3 rounds done.</translation>
    </message>
    <message>
        <source>按顺序发送已结束：“%1”的十六进制内容无法完整解析，未发送。本轮已发送 %2 / %3 条。</source>
        <translation>Sending in order ended: the hex contents of &quot;%1&quot; cannot be read in full; not sent. %2 / %3 entries sent in this round.</translation>
    </message>
    <message>
        <source>导入快捷发送列表</source>
        <translation>Import quick-send list</translation>
    </message>
    <message>
        <source>JSON 文件 (*.json);;所有文件 (*)</source>
        <translation>JSON files (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>无法导入：%1
当前列表保持不变。</source>
        <translation>Cannot import: %1
The current list stays as it is.</translation>
    </message>
    <message>
        <source>导出快捷发送列表</source>
        <translation>Export quick-send list</translation>
    </message>
    <message>
        <source>无法导出：%1</source>
        <translation>Cannot export: %1</translation>
    </message>
</context>
<context>
    <name>QuickSendWindow</name>
    <message>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Kelvora 快捷发送</source>
        <translation>Kelvora quick send</translation>
    </message>
    <message>
        <source>快捷发送</source>
        <translation>Quick send</translation>
    </message>
    <message>
        <source>自动应答</source>
        <translation>Automatic replies</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>In order</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>行尾</source>
        <translation>Line end</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Par.</translation>
    </message>
    <message>
        <source>延时</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>添加(&amp;A)</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>上移(&amp;U)</source>
        <translation>Move &amp;up</translation>
    </message>
    <message>
        <source>下移(&amp;N)</source>
        <translation>Move dow&amp;n</translation>
    </message>
    <message>
        <source>按顺序发送</source>
        <translation>Send in order</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>导入(&amp;I)…</source>
        <translation>&amp;Import…</translation>
    </message>
    <message>
        <source>导出(&amp;E)…</source>
        <translation>&amp;Export…</translation>
    </message>
    <message>
        <source>命令 %1</source>
        <translation>Command %1</translation>
    </message>
    <message>
        <source>启用自动应答</source>
        <translation>Enable automatic replies</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>收到</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>回复</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>十六进制内容无法完整解析，不会发送</source>
        <translation>The hex contents cannot be read in full and will not be sent</translation>
    </message>
</context>
<context>
    <name>ReceiveArea</name>
    <message>
        <source>跟随新数据(&amp;N)</source>
        <translation>Follow &amp;new data</translation>
    </message>
    <message>
        <source>文本过长（%1 个字符），接收区一次最多粘贴 %2 个字符，未粘贴。</source>
        <translation>The text is too long (%1 characters); the receive area takes at most %2 characters at a time. Nothing was pasted.</translation>
    </message>
</context>
<context>
    <name>ReceiveFindBar</name>
    <message>
        <source>已到末尾，从开头继续查找</source>
        <translation>Reached the end, continued from the start</translation>
    </message>
    <message>
        <source>已到开头，从末尾继续查找</source>
        <translation>Reached the start, continued from the end</translation>
    </message>
    <message>
        <source>未找到</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>查找(&amp;F)…</source>
        <translation>&amp;Find…</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>查找上一个 (Shift+F3)</source>
        <translation>Find previous (Shift+F3)</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>查找下一个 (F3)</source>
        <translation>Find next (F3)</translation>
    </message>
    <message>
        <source>关闭 (Esc)</source>
        <translation>Close (Esc)</translation>
    </message>
    <message>
        <source>正在查找…</source>
        <translation>Searching…</translation>
    </message>
</context>
<context>
    <name>ReceiveViewActions</name>
    <message>
        <source>文本编码(&amp;E)</source>
        <translation>Text &amp;encoding</translation>
    </message>
    <message>
        <source>显示时间戳(&amp;S)</source>
        <translation>Show time&amp;stamps</translation>
    </message>
    <message>
        <source>显示发送(&amp;X)</source>
        <translation>Show sent data (&amp;X)</translation>
    </message>
</context>
<context>
    <name>ScriptActions</name>
    <message>
        <source>运行脚本(&amp;J)…</source>
        <translation>Run script (&amp;J)…</translation>
    </message>
    <message>
        <source>最近的脚本</source>
        <translation>Recent scripts</translation>
    </message>
    <message>
        <source>停止脚本</source>
        <translation>Stop script</translation>
    </message>
    <message>
        <source>运行脚本</source>
        <translation>Run script</translation>
    </message>
    <message>
        <source>Lua 脚本 (*.lua)</source>
        <translation>Lua scripts (*.lua)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>脚本运行中: %1</source>
        <translation>script running: %1</translation>
    </message>
    <message>
        <source>脚本已结束: %1</source>
        <translation>script ended: %1</translation>
    </message>
    <message>
        <source>脚本已退出 (%2): %1</source>
        <translation>script exited (%2): %1</translation>
    </message>
    <message>
        <source>脚本出错: %1</source>
        <translation>script failed: %1</translation>
    </message>
    <message>
        <source>脚本已停止: %1</source>
        <translation>script stopped: %1</translation>
    </message>
    <message>
        <source>脚本出错：
%1</source>
        <translation>The script failed:
%1</translation>
    </message>
</context>
<context>
    <name>SendActions</name>
    <message>
        <source>无(&amp;N)</source>
        <translation>&amp;None</translation>
    </message>
    <message>
        <source>追加行尾(&amp;E)</source>
        <translation>Append line &amp;end</translation>
    </message>
    <message>
        <source>发送文件(&amp;F)…</source>
        <translation>Send &amp;file…</translation>
    </message>
    <message>
        <source>逐行发送文件(&amp;D)…</source>
        <translation>Send file line by line (&amp;D)…</translation>
    </message>
    <message>
        <source>逐行发送文件</source>
        <translation>Send file line by line</translation>
    </message>
    <message>
        <source>发送文件</source>
        <translation>Send file</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>每行发送后等待（毫秒）：</source>
        <translation>Wait after each line (ms):</translation>
    </message>
    <message>
        <source>无法发送文件“%1”：%2。</source>
        <translation>Cannot send the file &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>发送文件 - %1</source>
        <translation>Sending file - %1</translation>
    </message>
</context>
<context>
    <name>SendAreaLimit</name>
    <message>
        <source>文本过长（%1 个字符），发送区最多 %2 个字符，未粘贴。较长的内容请用右键菜单的“发送文件(F)…”发送。</source>
        <translation>The text is too long (%1 characters); the send area holds at most %2 characters. Nothing was pasted. Send longer contents with &quot;Send file…&quot; from the context menu.</translation>
    </message>
</context>
<context>
    <name>SendFileOpen</name>
    <message>
        <source>文件不存在</source>
        <translation>the file does not exist</translation>
    </message>
    <message>
        <source>没有读取权限</source>
        <translation>no permission to read</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>this is a folder</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
</context>
<context>
    <name>SendHandlers</name>
    <message>
        <source>正在发送文件，线路忙！</source>
        <translation>A file is being sent, the line is busy!</translation>
    </message>
    <message>
        <source>自动发送周期须在0到32767毫秒之间！</source>
        <translation>The auto-send period must be between 0 and 32767 ms!</translation>
    </message>
</context>
<context>
    <name>SerialDeviceFactory</name>
    <message>
        <source>（地址无效）</source>
        <translation> (invalid address)</translation>
    </message>
</context>
<context>
    <name>TextSaveJob</name>
    <message>
        <source>无法创建文件</source>
        <translation>cannot create the file</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>writing failed</translation>
    </message>
    <message>
        <source>无法完成保存</source>
        <translation>cannot finish saving</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>TransferActions</name>
    <message>
        <source>协议发送文件(&amp;M)</source>
        <translation>Send by protocol (&amp;M)</translation>
    </message>
    <message>
        <source>接收文件(&amp;R)</source>
        <translation>&amp;Receive file</translation>
    </message>
    <message>
        <source>自动识别 ZMODEM(&amp;A)</source>
        <translation>&amp;Auto-detect ZMODEM</translation>
    </message>
    <message>
        <source>XMODEM(&amp;X)…</source>
        <translation>XMODEM(&amp;X)…</translation>
    </message>
    <message>
        <source>XMODEM-1K(&amp;K)…</source>
        <translation>XMODEM-1K(&amp;K)…</translation>
    </message>
    <message>
        <source>YMODEM(&amp;Y)…</source>
        <translation>YMODEM(&amp;Y)…</translation>
    </message>
    <message>
        <source>ZMODEM(&amp;Z)…</source>
        <translation>ZMODEM(&amp;Z)…</translation>
    </message>
    <message>
        <source>ZMODEM 接收文件到</source>
        <translation>Receive ZMODEM files into</translation>
    </message>
    <message>
        <source>：已取消</source>
        <translation>: cancelled</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>无法接收到 %1：%2</source>
        <translation>Cannot receive into %1: %2</translation>
    </message>
    <message>
        <source>线路忙，请等当前的发送或传输结束！</source>
        <translation>The line is busy; wait until the current send or transfer ends!</translation>
    </message>
    <message>
        <source>串口未打开！</source>
        <translation>The port is not open!</translation>
    </message>
</context>
<context>
    <name>TransferProgressDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TransferTexts</name>
    <message>
        <source>完成</source>
        <translation>done</translation>
    </message>
    <message>
        <source>对方没有开始接收</source>
        <translation>the other side did not start receiving</translation>
    </message>
    <message>
        <source>对方没有开始发送</source>
        <translation>the other side did not start sending</translation>
    </message>
    <message>
        <source>重试次数过多，传输失败</source>
        <translation>too many retries, the transfer failed</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>对方取消了传输</source>
        <translation>the other side cancelled the transfer</translation>
    </message>
    <message>
        <source>读写文件失败（%1）</source>
        <translation>reading or writing the file failed (%1)</translation>
    </message>
    <message>
        <source>收到的文件名不能安全使用（%1）</source>
        <translation>the name received cannot be used safely (%1)</translation>
    </message>
    <message>
        <source>文件夹空间不足（%1）</source>
        <translation>not enough space in the folder (%1)</translation>
    </message>
    <message>
        <source>对方发送的数据超过了它声明的大小</source>
        <translation>the other side sent more than the size it announced</translation>
    </message>
    <message>
        <source>对方违反了协议</source>
        <translation>the other side broke the protocol</translation>
    </message>
    <message>
        <source>部分文件被跳过</source>
        <translation>some files were skipped</translation>
    </message>
    <message>
        <source>%1 发送</source>
        <translation>%1 send</translation>
    </message>
    <message>
        <source>%1 接收</source>
        <translation>%1 receive</translation>
    </message>
    <message>
        <source>文件：%1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>（等待对方）</source>
        <translation>(waiting for the other side)</translation>
    </message>
    <message>
        <source>已传输：%1 / %2 字节</source>
        <translation>Transferred: %1 / %2 bytes</translation>
    </message>
    <message>
        <source>已传输：%1 字节</source>
        <translation>Transferred: %1 bytes</translation>
    </message>
    <message>
        <source>速率：%1/s</source>
        <translation>Rate: %1/s</translation>
    </message>
    <message>
        <source>重试：%1</source>
        <translation>Retries: %1</translation>
    </message>
    <message>
        <source>剩余时间：约 %1 秒</source>
        <translation>Time left: about %1 s</translation>
    </message>
    <message>
        <source>剩余时间：未知</source>
        <translation>Time left: unknown</translation>
    </message>
    <message>
        <source>串口已关闭，传输中止</source>
        <translation>the port was closed, the transfer stopped</translation>
    </message>
    <message>
        <source>串口已断开，传输中止</source>
        <translation>the port was lost, the transfer stopped</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>，收到 %1 个文件</source>
        <translation>, %1 file(s) received</translation>
    </message>
    <message>
        <source>“%1”已发送 %2 字节。</source>
        <translation>%2 bytes of &quot;%1&quot; were sent.</translation>
    </message>
    <message>
        <source>“%1”已收到 %2 字节。</source>
        <translation>%2 bytes of &quot;%1&quot; arrived.</translation>
    </message>
    <message>
        <source>接收位置：%1</source>
        <translation>Receiving into: %1</translation>
    </message>
    <message>
        <source>已完整收到：
%1</source>
        <translation>Arrived whole:
%1</translation>
    </message>
    <message>
        <source>未完成的文件保留为：
%1</source>
        <translation>Unfinished files kept as:
%1</translation>
    </message>
</context>
<context>
    <name>WindowOptions</name>
    <message>
        <source>选项(&amp;O)…</source>
        <translation>&amp;Options…</translation>
    </message>
    <message>
        <source>列表中的设置在重新选择端口后生效（可在 选项 中改为打开时生效）</source>
        <translation>The settings in the lists take effect when the port is picked again (Options can make them apply at each open)</translation>
    </message>
</context>
<context>
    <name>frmmain</name>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Par.</translation>
    </message>
    <message>
        <source>无校验</source>
        <translation>None</translation>
    </message>
    <message>
        <source>奇校验</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>偶校验</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>清空接收区</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>接收区</source>
        <translation>RX</translation>
    </message>
    <message>
        <source>十六进制显示</source>
        <translation>Hex display</translation>
    </message>
    <message>
        <source>文本方式显示</source>
        <translation>Text display</translation>
    </message>
    <message>
        <source>手动发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>十六进制发送</source>
        <translation>Hex send</translation>
    </message>
    <message>
        <source>文本方式发送</source>
        <translation>Text send</translation>
    </message>
    <message>
        <source>发送区</source>
        <translation>TX</translation>
    </message>
    <message>
        <source>自动发送(周期改变后重选)</source>
        <translation>Auto send (recheck)</translation>
    </message>
    <message>
        <source>自动发送周期：</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>毫秒</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>进入我得博客</source>
        <translation>My blog</translation>
    </message>
    <message>
        <source>Combo3</source>
        <comment>the list&apos;s own name, shown until start-up; set after its entries</comment>
        <translation>Combo3</translation>
    </message>
</context>
</TS>
