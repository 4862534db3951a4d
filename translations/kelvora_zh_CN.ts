<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>CaptureActions</name>
    <message>
        <source>保存接收区(&amp;V)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>记录到文件(&amp;G)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存接收区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在保存接收区…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>原始数据 (*.bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>日志文本 (*.log)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法记录到 %1：%2（%3）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - 记录中: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>记录已停止：%1。已写入 %2 字节到 %3。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CaptureFile</name>
    <message>
        <source>磁盘已满</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件系统只读</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>路径中有一段不是文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件太大</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>磁盘读写出错</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>符号链接层数过多</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>写入出错</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这不是一个普通文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法在此处创建文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这是他人在公共文件夹中放置的符号链接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有文件名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件名无法用系统的编码表示</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CaptureRecorder</name>
    <message>
        <source>磁盘写入跟不上接收的数据</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CaptureWriter</name>
    <message>
        <source>文件已被删除或移走</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommMessages</name>
    <message>
        <source>串口参数无效！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口未打开！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送缓冲区已满！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>其它错误</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口不存在！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口已打开！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileSendTexts</name>
    <message>
        <source>已发送 %1 字节，共 %2 字节。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已取消发送文件：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口已关闭，文件发送中止：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口已断开，文件发送中止：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取文件失败（%1），文件发送中止：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>写入串口失败（%1），文件发送中止：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已发送 %1 / %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，%1/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，剩余约 %1 秒</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileSender</name>
    <message>
        <source>正在发送另一个文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件在发送中变短：已发送 %1 字节，原为 %2 字节。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件在发送中变长：已发送开始时的 %1 字节，之后增加的内容未发送。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HexLayoutActions</name>
    <message>
        <source>十六进制样式(&amp;L)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连续(&amp;C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>带偏移和字符(&amp;D)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制十六进制(&amp;B)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制字符(&amp;Y)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>每行 %1 字节</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HighlightActions</name>
    <message>
        <source>高亮规则(&amp;H)…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HighlightWindow</name>
    <message>
        <source>添加(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除(&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kelvora 高亮规则</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>颜色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LampText</name>
    <message>
        <source>高</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>低</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口未打开</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口未打开
参数：%1%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口：COM%1（%2）
参数：%3%4
已打开：%5
已接收：%6 字节
已发送：%7 字节
接收速率：%8 字节/秒</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>等待 COM%1 重新连接…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CTS：%1&#x3000;DSR：%2&#x3000;DCD：%3&#x3000;RI：%4</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Kelvora 选项</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>窗口可以缩放</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示滚动条</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打开端口时使用列表中的设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启动时恢复上次的端口和设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回车发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置文件：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打开所在文件夹(&amp;F)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlotActions</name>
    <message>
        <source>波形图(&amp;W)…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlotFormatDialog</name>
    <message>
        <source>数据格式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文本行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>二进制帧</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>例如 AA 55，可空</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>例如 00 00 80 7F，可空</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>样本序号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>格式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>帧头</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通道数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>帧尾</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>横轴</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>跨度（样本或秒）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>最多保留样本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>帧头和帧尾须是十六进制字节，如 AA 55</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlotView</name>
    <message>
        <source>样本 %1    跳过的行 %2    超长的行 %3    丢失字节 %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    未显示的通道 %1%2: %3%4</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlotWindow</name>
    <message>
        <source>这是一个文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这不是一个普通文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kelvora 波形图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>数据格式(&amp;F)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法导出数据：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>暂停</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出数据(&amp;E)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存图片(&amp;S)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清空(&amp;C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法保存图片：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上一次导出尚未完成</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PortHandlers</name>
    <message>
        <source>关闭端口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打开端口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口已断开！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PortKind</name>
    <message>
        <source>（原始 TCP：串口参数不生效）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>原始 TCP 端口（tcp://）不传送控制线和中断；要控制它们请用 rfc2217://</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PortListToolTips</name>
    <message>
        <source>无设备</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PortMenu</name>
    <message>
        <source>发送中断(&amp;B)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>断开后自动重连(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口未打开</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>此设备没有调制解调器控制线（%1）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QuickSendActions</name>
    <message>
        <source>无(&amp;N)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>累加和 8 位(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>异或(&amp;X)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>追加校验(&amp;K)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>快捷发送(&amp;Q)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下次发送：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有勾选要按顺序发送的条目。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1”的十六进制内容无法完整解析，未发送。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按顺序发送已结束：端口已关闭。本轮已发送 %1 / %2 条，已完成 %3 轮。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按顺序发送已结束：“%1”的十六进制内容无法完整解析，未发送。本轮已发送 %2 / %3 条。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入快捷发送列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JSON 文件 (*.json);;所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法导入：%1
当前列表保持不变。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出快捷发送列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法导出：%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QuickSendWindow</name>
    <message>
        <source>十六进制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kelvora 快捷发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>快捷发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动应答</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>顺序</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>方式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>行尾</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>延时</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上移(&amp;U)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下移(&amp;N)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按顺序发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>循环</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入(&amp;I)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出(&amp;E)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>命令 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启用自动应答</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>收到</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回复</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>十六进制内容无法完整解析，不会发送</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReceiveArea</name>
    <message>
        <source>跟随新数据(&amp;N)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文本过长（%1 个字符），接收区一次最多粘贴 %2 个字符，未粘贴。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReceiveFindBar</name>
    <message>
        <source>已到末尾，从开头继续查找</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已到开头，从末尾继续查找</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未找到</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查找(&amp;F)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上一个</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查找上一个 (Shift+F3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下一个</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查找下一个 (F3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭 (Esc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在查找…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReceiveViewActions</name>
    <message>
        <source>文本编码(&amp;E)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示时间戳(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示发送(&amp;X)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScriptActions</name>
    <message>
        <source>运行脚本(&amp;J)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>最近的脚本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止脚本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运行脚本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lua 脚本 (*.lua)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>脚本运行中: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>脚本已结束: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>脚本已退出 (%2): %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>脚本出错: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>脚本已停止: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>脚本出错：
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendActions</name>
    <message>
        <source>无(&amp;N)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>追加行尾(&amp;E)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送文件(&amp;F)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>逐行发送文件(&amp;D)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>逐行发送文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>每行发送后等待（毫秒）：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法发送文件“%1”：%2。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送文件 - %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendAreaLimit</name>
    <message>
        <source>文本过长（%1 个字符），发送区最多 %2 个字符，未粘贴。较长的内容请用右键菜单的“发送文件(F)…”发送。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendFileOpen</name>
    <message>
        <source>文件不存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有读取权限</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendHandlers</name>
    <message>
        <source>正在发送文件，线路忙！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动发送周期须在0到32767毫秒之间！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SerialDeviceFactory</name>
    <message>
        <source>（地址无效）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TextSaveJob</name>
    <message>
        <source>无法创建文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法完成保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransferActions</name>
    <message>
        <source>协议发送文件(&amp;M)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>接收文件(&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动识别 ZMODEM(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XMODEM(&amp;X)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XMODEM-1K(&amp;K)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YMODEM(&amp;Y)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZMODEM(&amp;Z)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZMODEM 接收文件到</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>：已取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法接收到 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>线路忙，请等当前的发送或传输结束！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口未打开！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransferProgressDialog</name>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransferTexts</name>
    <message>
        <source>完成</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对方没有开始接收</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对方没有开始发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重试次数过多，传输失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对方取消了传输</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读写文件失败（%1）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>收到的文件名不能安全使用（%1）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件夹空间不足（%1）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对方发送的数据超过了它声明的大小</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对方违反了协议</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>部分文件被跳过</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 接收</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（等待对方）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已传输：%1 / %2 字节</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已传输：%1 字节</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>速率：%1/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重试：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>剩余时间：约 %1 秒</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>剩余时间：未知</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口已关闭，传输中止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口已断开，传输中止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，收到 %1 个文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1”已发送 %2 字节。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1”已收到 %2 字节。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>接收位置：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已完整收到：
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未完成的文件保留为：
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WindowOptions</name>
    <message>
        <source>选项(&amp;O)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>列表中的设置在重新选择端口后生效（可在 选项 中改为打开时生效）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmmain</name>
    <message>
        <source>串口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>波特率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无校验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>奇校验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>偶校验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>数据位</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止位</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清空接收区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>接收区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>十六进制显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文本方式显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>手动发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>十六进制发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文本方式发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动发送(周期改变后重选)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动发送周期：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>毫秒</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进入我得博客</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Combo3</source>
        <comment>the list&apos;s own name, shown until start-up; set after its entries</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
