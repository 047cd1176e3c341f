<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CustomDialog</name>
    <message>
        <source>设备管理</source>
        <translation>Device Management</translation>
    </message>
    <message>
        <source>获取设备列表失败</source>
        <translation>Failed to get the device list</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>This machine</translation>
    </message>
    <message>
        <source>解绑</source>
        <translation>Unbinding</translation>
    </message>
    <message>
        <source>解绑失败</source>
        <translation>Unbinding failed</translation>
    </message>
    <message>
        <source>解除成功</source>
        <translation>Successfully released</translation>
    </message>
    <message>
        <source>注销成功</source>
        <translation>Logout successful</translation>
    </message>
</context>
<context>
    <name>DeleteAccountDialog</name>
    <message>
        <source>账号删除</source>
        <translation>Account deletion</translation>
    </message>
    <message>
        <source>删除注意事项</source>
        <translation>Deletion Notes</translation>
    </message>
    <message>
        <source>删除账号将您的账号信息从蓝杉云库(包括本作者的其他软件可登录的相同账号)中删除.
账号相关的虚拟权益(积分等)将一起删除.
一旦账号删除将无法复原.</source>
        <translation>Deleting your account will delete your account information from the Bluefir Cloud Library (including other apps logged in with the same account).
The virtual rights of the account (points and the like) are deleted with it.
Once your account is deleted, it cannot be restored.</translation>
    </message>
    <message>
        <source>登录密码</source>
        <translation>Login password</translation>
    </message>
    <message>
        <source>确定删除</source>
        <translation>Confirm deletion</translation>
    </message>
    <message>
        <source>确定删除用户</source>
        <translation>Confirm to delete user</translation>
    </message>
    <message>
        <source>删除将无法恢复!相关权限权益将被一起删除</source>
        <translation>Deletion will not be restored! Related rights and interests will be deleted together</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>输入不能为空</source>
        <translation>Input cannot be empty</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>fail</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Deletion failed</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>success</translation>
    </message>
    <message>
        <source>删除账号成功</source>
        <translation>Account deleted successfully</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>登录</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>password</translation>
    </message>
    <message>
        <source>记住邮箱</source>
        <translation>Remember Email</translation>
    </message>
    <message>
        <source>忘记密码</source>
        <translation>forget the password</translation>
    </message>
    <message>
        <source>没有账号!免费注册</source>
        <translation>No account! Free registration</translation>
    </message>
    <message>
        <source>登录成功</source>
        <translation>Login successful</translation>
    </message>
    <message>
        <source>登录失败</source>
        <translation>Login Failed</translation>
    </message>
    <message>
        <source>邮箱或密码不能为空</source>
        <translation>Email or password cannot be empty</translation>
    </message>
</context>
<context>
    <name>MyAppleOCRUtils</name>
    <message>
        <source>AppleOCR(光学识别)</source>
        <translation>AppleOCR (Optical Recognition)</translation>
    </message>
</context>
<context>
    <name>MyIdentification_engine</name>
    <message>
        <source>自动</source>
        <translation>auto</translation>
    </message>
</context>
<context>
    <name>MyPPOCRUtils</name>
    <message>
        <source>PaddleOCR(光学识别)</source>
        <translation>PaddleOCR (Optical Identification)</translation>
    </message>
    <message>
        <source>跟模型相关</source>
        <translation>Related to the model</translation>
    </message>
</context>
<context>
    <name>MyWhisperUtils</name>
    <message>
        <source>Whisper模型CPU+GPU(声学识别)</source>
        <translation>WhisperCPU+GPU(Acoustic identification)</translation>
    </message>
</context>
<context>
    <name>My_video_subORC</name>
    <message>
        <source>识别引擎正忙，请稍后再试</source>
        <translation>The recognition engine is busy, please try again later</translation>
    </message>
    <message>
        <source>Whisper模型(声学识别)</source>
        <translation>Whisper(Acoustic identification)</translation>
    </message>
    <message>
        <source>未配置好</source>
        <translation>is not ready yet</translation>
    </message>
    <message>
        <source>是否去配置</source>
        <translation>Whether to jump to the setting page for setting</translation>
    </message>
    <message>
        <source>PaddleOCR模型(光学识别)</source>
        <translation>PaddleOCR model (optical recognition)</translation>
    </message>
    <message>
        <source>配置完成重新添加文件</source>
        <translation>The configuration is complete and the files are added again</translation>
    </message>
    <message>
        <source>原文字数统计</source>
        <translation>Original word count</translation>
    </message>
    <message>
        <source>预估消耗积分</source>
        <translation>Estimated consumption points</translation>
    </message>
</context>
<context>
    <name>PPOCR_onnx_strategy</name>
    <message>
        <source>rec error:</source>
        <translation>rec error:</translation>
    </message>
    <message>
        <source>det error:</source>
        <translation>det error:</translation>
    </message>
</context>
<context>
    <name>PointCellForm</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
</context>
<context>
    <name>PointForm</name>
    <message>
        <source>我的积分:</source>
        <translation>My points:</translation>
    </message>
    <message>
        <source>未加载...</source>
        <translation>Not loaded...</translation>
    </message>
    <message>
        <source>刷新积分</source>
        <translation>Refresh points</translation>
    </message>
    <message>
        <source>积分记录</source>
        <translation>Points Record</translation>
    </message>
    <message>
        <source>* 积分是本软件的虚拟货币,使用作者服务器的功能(如云翻译)会消耗积分.
* 积分需要登录账号才能使用,游客无法使用积分.
* 积分只属于登录的账号,可在作者的其他软件中使用同一账号的积分.</source>
        <translation>* Points are the virtual currency of this software; features that use the author&apos;s servers (such as cloud translation) consume points.
* Points need a signed-in account; guests cannot use points.
* Points belong to the signed-in account and can be used in the author&apos;s other software with the same account.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>去配置</source>
        <translation>to setting</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>检测到新版本</source>
        <translation>new version detected</translation>
    </message>
    <message>
        <source>本地版本</source>
        <translation>local version</translation>
    </message>
    <message>
        <source>最新版本</source>
        <translation>new version</translation>
    </message>
    <message>
        <source>更新内容</source>
        <translation>update content</translation>
    </message>
    <message>
        <source>去更新</source>
        <translation>to update</translation>
    </message>
    <message>
        <source>跳过本版本更新</source>
        <translation>Skip this version update</translation>
    </message>
    <message>
        <source>下次再说</source>
        <translation>next time</translation>
    </message>
</context>
<context>
    <name>RegisterWndow</name>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>昵称:</source>
        <translation>Nick name:</translation>
    </message>
    <message>
        <source>大于3个字符</source>
        <translation>More than 3 characters</translation>
    </message>
    <message>
        <source>邮箱:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>password:</translation>
    </message>
    <message>
        <source>大于6个字符</source>
        <translation>More than 6 characters</translation>
    </message>
    <message>
        <source>确定密码:</source>
        <translation>Confirm password:</translation>
    </message>
    <message>
        <source>密码确认</source>
        <translation>Password Confirmation</translation>
    </message>
    <message>
        <source>验证码:</source>
        <translation>Verification code:</translation>
    </message>
    <message>
        <source>邮箱收到验证码</source>
        <translation>Receive verification code in email</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>Send verification code</translation>
    </message>
    <message>
        <source>邀请码</source>
        <translation>Invitation Code</translation>
    </message>
    <message>
        <source>没有不用填</source>
        <translation>No need to fill</translation>
    </message>
    <message>
        <source>我已读并同意</source>
        <translation>I have read and agree</translation>
    </message>
    <message>
        <source>本条款和条件</source>
        <translation>These Terms and Conditions</translation>
    </message>
    <message>
        <source>已经有账号?马上登录</source>
        <translation>Already have an account? Log in now</translation>
    </message>
    <message>
        <source>输入不能为空</source>
        <translation>Input cannot be empty</translation>
    </message>
    <message>
        <source>邮箱格式不对,请重新输入</source>
        <translation>The email format is incorrect, please re-enter</translation>
    </message>
    <message>
        <source>2次输入密码不一致!</source>
        <translation>The passwords entered twice do not match!</translation>
    </message>
    <message>
        <source>请输入6-20个非空白字符密码</source>
        <translation>Please enter a password of 6-20 non-blank characters</translation>
    </message>
    <message>
        <source>错误!</source>
        <translation>error!</translation>
    </message>
    <message>
        <source>验证码发送成功</source>
        <translation>Verification code sent successfully</translation>
    </message>
    <message>
        <source>验证码发送失败</source>
        <translation>Verification code sending failed</translation>
    </message>
    <message>
        <source>注册成功</source>
        <translation>Successful registration</translation>
    </message>
    <message>
        <source>注册失败</source>
        <translation>Registration failed</translation>
    </message>
    <message>
        <source>邮箱验证码不能为空</source>
        <translation>Email verification code cannot be empty</translation>
    </message>
    <message>
        <source>需要勾选注册协议和条款</source>
        <translation>You need to check the registration agreement and terms</translation>
    </message>
</context>
<context>
    <name>ResetpasswordDialog</name>
    <message>
        <source>找回密码</source>
        <translation>Retrieve Password</translation>
    </message>
    <message>
        <source>邮箱:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>新密码:</source>
        <translation>New Password:</translation>
    </message>
    <message>
        <source>大于6个字符</source>
        <translation>More than 6 characters</translation>
    </message>
    <message>
        <source>确定新密码:</source>
        <translation>Confirm new password:</translation>
    </message>
    <message>
        <source>密码确认</source>
        <translation>Password Confirmation</translation>
    </message>
    <message>
        <source>验证码:</source>
        <translation>Verification code:</translation>
    </message>
    <message>
        <source>邮箱收到验证码</source>
        <translation>Receive verification code in email</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>Send verification code</translation>
    </message>
    <message>
        <source>确定重置密码</source>
        <translation>Confirm to reset password</translation>
    </message>
    <message>
        <source>验证码发送失败</source>
        <translation>Verification code sending failed</translation>
    </message>
    <message>
        <source>验证码发送成功</source>
        <translation>Verification code sent successfully</translation>
    </message>
    <message>
        <source>邮箱验证码不能为空</source>
        <translation>Email verification code cannot be empty</translation>
    </message>
    <message>
        <source>重置失败</source>
        <translation>Reset failed</translation>
    </message>
    <message>
        <source>重置成功</source>
        <translation>Reset successful</translation>
    </message>
</context>
<context>
    <name>ServiceAddress</name>
    <message>
        <source>服务地址未配置: %1</source>
        <translation>The service address is not configured: %1</translation>
    </message>
    <message>
        <source>服务地址无效: %1</source>
        <translation>The service address is not valid: %1</translation>
    </message>
    <message>
        <source>服务地址必须使用https: %1</source>
        <translation>The service address must use https: %1</translation>
    </message>
</context>
<context>
    <name>TranslationVC</name>
    <message>
        <source>多语言设置</source>
        <translation>Multilingual settings</translation>
    </message>
    <message>
        <source>错误!</source>
        <translation>error!</translation>
    </message>
    <message>
        <source>错误!没有处理对象</source>
        <translation>Error! Nothing to process</translation>
    </message>
    <message>
        <source>再次确认</source>
        <translation>Confirm again</translation>
    </message>
    <message>
        <source>本功能将消耗积分

 %1</source>
        <translation>This function will consume points

 %1</translation>
    </message>
    <message>
        <source>去翻译</source>
        <translation>Go to Translation</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>翻译成功</source>
        <translation>Translation successful</translation>
    </message>
    <message>
        <source>登录才能继续</source>
        <translation>Log in to continue</translation>
    </message>
    <message>
        <source>去登录</source>
        <translation>Go to login</translation>
    </message>
    <message>
        <source>积分不足!</source>
        <translation>Not enough points!</translation>
    </message>
    <message>
        <source>翻译失败</source>
        <translation>Translation failed</translation>
    </message>
</context>
<context>
    <name>TranslationVCClass</name>
    <message>
        <source>启动多语言字幕</source>
        <translation>Enable multilingual subtitles</translation>
    </message>
    <message>
        <source>字幕原语言:</source>
        <translation>Subtitle original language:</translation>
    </message>
    <message>
        <source>翻译目标语言</source>
        <translation>Translation target language</translation>
    </message>
    <message>
        <source>预览说明
中文-&gt;英文
字数统计:10
消耗1积分</source>
        <translation>Preview
Chinese-&gt;English
Word count: 10
Costs 1 point</translation>
    </message>
    <message>
        <source>一键翻译</source>
        <translation>One-click translation</translation>
    </message>
</context>
<context>
    <name>UserInfoWindow</name>
    <message>
        <source>名称:</source>
        <translation>name:</translation>
    </message>
    <message>
        <source>邮箱:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>金币:</source>
        <translation>gold:</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Log out</translation>
    </message>
</context>
<context>
    <name>UserMainWindow</name>
    <message>
        <source>用户信息</source>
        <translation>User Information</translation>
    </message>
    <message>
        <source>我的积分</source>
        <translation>My Points</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>免费注册</source>
        <translation>Sign up for free</translation>
    </message>
    <message>
        <source>设备管理</source>
        <translation>Device Management</translation>
    </message>
    <message>
        <source>账号删除</source>
        <translation>Account deletion</translation>
    </message>
    <message>
        <source>退出登录成功</source>
        <translation>Logout successful</translation>
    </message>
    <message>
        <source>网络请求错误</source>
        <translation>Network request error</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>服务器拒绝请求!请重新登录</source>
        <translation>The server rejected the request! Please log in again</translation>
    </message>
    <message>
        <source>去登录</source>
        <translation>Go to login</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>获取信息失败</source>
        <translation>Failed to obtain information</translation>
    </message>
    <message>
        <source>需要重新登录才能继续</source>
        <translation>You need to log in again to continue</translation>
    </message>
</context>
<context>
    <name>UserModule</name>
    <message>
        <source>服务器的回复无法识别</source>
        <translation>The server&apos;s reply could not be read</translation>
    </message>
    <message>
        <source>服务器的回复中没有令牌</source>
        <translation>The server&apos;s reply holds no token</translation>
    </message>
    <message>
        <source>积分记录的下一页不在账号服务上: %1</source>
        <translation>The next page of the points record is not on the account service: %1</translation>
    </message>
    <message>
        <source>没有token</source>
        <translation>No token</translation>
    </message>
    <message>
        <source>内容为空!不能翻译</source>
        <translation>The content is empty! Cannot translate</translation>
    </message>
    <message>
        <source>译文语言和原文不能相同</source>
        <translation>The target language cannot be the same as the source language</translation>
    </message>
    <message>
        <source>翻译结果中没有译文</source>
        <translation>The translation result holds no translated text</translation>
    </message>
    <message>
        <source>请求完成</source>
        <translation>Request completed</translation>
    </message>
    <message>
        <source>email is Empty</source>
        <translation>email is Empty</translation>
    </message>
    <message>
        <source>email or password or mailcode is Empty</source>
        <translation>email or password or mailcode is Empty</translation>
    </message>
    <message>
        <source>已退出登录</source>
        <translation>Signed out</translation>
    </message>
</context>
<context>
    <name>Whisper_bin_GPU_strategy</name>
    <message>
        <source>音频识别核心文件丢失 error: failed to initialize whisper context</source>
        <translation>Audio recognition core file is missing error: failed to initialize whisper context</translation>
    </message>
    <message>
        <source>音频解码失败: %1</source>
        <translation>Audio decoding failed: %1</translation>
    </message>
    <message>
        <source>所选时间范围内没有声音</source>
        <translation>There is no sound in the selected time range</translation>
    </message>
    <message>
        <source>文件中没有可识别的声音</source>
        <translation>The file has no sound that can be recognised</translation>
    </message>
    <message>
        <source>音频识别核心文件丢失</source>
        <translation>Audio recognition core files are missing</translation>
    </message>
</context>
</TS>
